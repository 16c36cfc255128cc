; KEEP n: gives back its environment block and stays resident with n
; paragraphs (decimal, from the command tail), so that tests can leave a
; free hole and a resident block in a memory region.
        org 100h
        mov si, 81h
        xor bx, bx              ; the number so far
skip:   lodsb
        cmp al, ' '
        je skip
digit:  cmp al, '0'
        jb done
        cmp al, '9'
        ja done
        sub al, '0'
        xor ah, ah
        xchg ax, bx
        mov cx, 10
        mul cx
        add ax, bx
        xchg ax, bx
        lodsb
        jmp digit
done:   push bx
        mov es, [2Ch]
        mov ah, 49h
        int 21h
        pop dx
        mov ax, 3100h
        int 21h
