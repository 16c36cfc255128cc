; SCROLLS: writes 300 numbered lines ("row 001" to "row 300") with one DOS
; write, then scrolls a window (the top 24 rows, the bottom row stays) up by
; five, then clears the whole screen as CLS does.
        org 100h
        mov di, text
        mov bp, 1
line:   mov ax, 'ro'
        stosw
        mov ax, 'w '
        stosw
        mov ax, bp
        mov bl, 100
        div bl                  ; AL hundreds, AH the rest
        add al, '0'
        stosb
        mov al, ah
        xor ah, ah
        mov bl, 10
        div bl                  ; AL tens, AH units
        add ax, '00'
        stosw
        mov ax, 0A0Dh
        stosw
        inc bp
        cmp bp, 300
        jbe line
        mov cx, di
        sub cx, text
        mov dx, text
        mov bx, 1
        mov ah, 40h
        int 21h
        mov ax, 0605h           ; window rows 0-23 up by five
        mov bh, 07h
        xor cx, cx
        mov dx, (23 << 8) | 79
        int 10h
        mov ax, 0600h           ; the whole screen cleared
        mov bh, 07h
        xor cx, cx
        mov dx, (24 << 8) | 79
        int 10h
        mov ax, 4C00h
        int 21h

text:
