; VMODE: sets video mode 3, shows the screen size that the BIOS data area
; gives (as "80x25") at the top left, draws a small box straight into video
; memory at row 2, column 2, waits for a key, then shows the size again.
        org 100h
        mov ax, 0003h
        int 10h
        call size
        mov ax, 0B800h
        mov es, ax
        mov di, (2 * 80 + 2) * 2
        mov si, box
        mov cx, 3
        mov ah, 1Eh             ; yellow on blue
draw:   lodsb
        stosw
        loop draw
        mov ah, 08h             ; a key, without echo
        int 21h
        mov dl, ' '
        mov ah, 02h
        int 21h
        call size
        mov ax, 4C00h
        int 21h

; Writes the columns and rows of the BIOS data area as "CxR".
size:   push ds
        mov ax, 40h
        mov ds, ax
        mov ax, [4Ah]
        mov bl, [84h]
        pop ds
        push bx
        call number
        mov dl, 'x'
        mov ah, 02h
        int 21h
        pop bx
        mov al, bl
        xor ah, ah
        inc ax
        ; falls through

; Writes AX in decimal.
number: mov bx, 10
        xor cx, cx
.div:   xor dx, dx
        div bx
        push dx
        inc cx
        test ax, ax
        jnz .div
.out:   pop dx
        add dl, '0'
        mov ah, 02h
        int 21h
        loop .out
        ret

box:    db 0C9h, 0CDh, 0BBh
