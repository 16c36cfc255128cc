; CATBLOCK: ends with exit code 1 when its parent (the shell) holds a block of
; 1097 paragraphs, the size of the message catalogue, and 0 when not. The
; walk covers upper memory too.
        org 100h
        mov ax, 5802h
        int 21h
        mov [link], al
        mov ax, 5803h
        mov bx, 1
        int 21h
        mov dx, [16h]           ; the parent's PSP
        mov ah, 52h
        int 21h
        mov ax, [es:bx-2]       ; the first memory control block
        xor cl, cl              ; the answer so far
walk:   mov es, ax
        mov bl, [es:0]
        cmp bl, 'M'
        je header
        cmp bl, 'Z'
        jne done                ; damaged: stop
header: cmp word [es:3], 1097
        jne next
        cmp [es:1], dx
        jne next
        mov cl, 1
next:   cmp bl, 'Z'
        je done
        add ax, [es:3]
        inc ax
        jmp walk
done:   push cx
        mov ax, 5803h
        xor bh, bh
        mov bl, [link]
        int 21h
        pop cx
        mov al, cl
        mov ah, 4Ch
        int 21h
link    db 0
