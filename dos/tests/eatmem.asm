; EATMEM: gives back all but 4 KiB of its own block, shows the largest free
; block in hexadecimal paragraphs, takes it and ends without freeing it.
        org 100h
        mov ah, 4Ah
        mov bx, 100h
        int 21h                 ; ES = PSP at entry
        mov ah, 48h
        mov bx, 0FFFFh
        int 21h                 ; fails: BX = largest
        push bx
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
        pop bx
        mov ah, 48h
        int 21h
        mov al, 0
        jnc ended
        mov al, 1
ended:  mov ah, 4Ch
        int 21h
crlf    db 13, 10, '$'
