; WAITKEY: says so, then reads keys with echo (DOS 01h, which checks for
; Ctrl-C) until a q, and ends with exit code 5.
        org 100h
        mov dx, msg
        mov ah, 09h
        int 21h
again:  mov ah, 01h
        int 21h
        cmp al, 'q'
        jne again
        mov ax, 4C05h
        int 21h
msg     db 'waiting', 13, 10, '$'
