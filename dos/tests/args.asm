; ARGS: shows the command tail between brackets, then each FCB of the PSP
; as its drive number and its eleven name bytes, one line each.
        org 100h
        mov dl, '['
        mov ah, 02h
        int 21h
        mov cl, [80h]
        xor ch, ch
        mov si, 81h
tail:   jcxz shown
        lodsb
        mov dl, al
        mov ah, 02h
        int 21h
        dec cx
        jmp tail
shown:  mov dx, close
        mov ah, 09h
        int 21h
        mov si, 5Ch
        call fcb
        mov si, 6Ch
        call fcb
        mov ax, 4C00h
        int 21h

fcb:    lodsb
        add al, '0'
        mov dl, al
        mov ah, 02h
        int 21h
        mov dl, ' '
        int 21h
        mov cx, 11
.name:  lodsb
        mov dl, al
        mov ah, 02h
        int 21h
        loop .name
        mov dx, crlf
        mov ah, 09h
        int 21h
        ret

close   db ']'
crlf    db 13, 10, '$'
