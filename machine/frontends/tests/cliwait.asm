; CLIWAIT [H]: says "waiting", turns interrupts off and spins for ever
; (with H: halts instead). Only a power-off ends it.
bits 16
org 100h

        mov dx, msg
        mov ah, 09h
        int 21h
        mov al, [82h]
        cli
        cmp al, 'H'
        je .halt
.spin:  jmp .spin
.halt:  hlt
        jmp .halt

msg     db "waiting", 13, 10, "$"
