; WHERE: shows the segment of its own PSP in hexadecimal.
        org 100h
        mov bx, cs
        mov cx, 4
digit:  rol bx, 1
        rol bx, 1
        rol bx, 1
        rol bx, 1
        mov dl, bl
        and dl, 0Fh
        add dl, '0'
        cmp dl, '9'
        jbe show
        add dl, 'A' - '0' - 10
show:   mov ah, 02h
        int 21h
        loop digit
        mov dx, crlf
        mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
crlf    db 13, 10, '$'
