; ERRLVL n: ends with exit code n (decimal, from the command tail), so that
; batch tests can set the error level.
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
        xchg ax, bx             ; ax = number, bx = digit
        mov cx, 10
        mul cx
        add ax, bx
        xchg ax, bx             ; bx = number * 10 + digit
        lodsb
        jmp digit
done:   mov al, bl
        mov ah, 4Ch
        int 21h
