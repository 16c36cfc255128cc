; EMSKID: a child that maps pages of its own into the whole frame, marks
; them, and ends without giving anything back.
%include "dosprog.inc"
bits 16
org 100h

        mov bx, 4
        mov ah, 43h
        int 67h
        xor bx, bx
.map:   mov al, bl
        mov ah, 44h
        int 67h
        inc bx
        cmp bx, 4
        jb .map
        mov ax, 0E000h
        mov es, ax
        mov byte [es:0], 'k'
        mov ax, 0EC00h
        mov es, ax
        mov byte [es:0], 'k'
        exit 0
