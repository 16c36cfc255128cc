; UPCASE: copies standard input to standard output with a-z made upper case.
        org 100h
again:  mov ah, 3Fh
        xor bx, bx
        mov cx, 128
        mov dx, buf
        int 21h
        jc done
        or ax, ax
        jz done
        mov di, ax              ; the count
        mov cx, ax
        mov si, buf
conv:   mov al, [si]
        cmp al, 'a'
        jb next
        cmp al, 'z'
        ja next
        sub byte [si], 20h
next:   inc si
        loop conv
        mov cx, di
        mov ah, 40h
        mov bx, 1
        mov dx, buf
        int 21h
        jmp again
done:   mov ax, 4C00h
        int 21h
buf:
