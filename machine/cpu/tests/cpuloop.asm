; The tightest loop for the CPU benchmark: ADD, XOR and LOOP on registers
; only, 65536 passes a round. Ends with INT 20h, AX:BX holding a checksum.
bits 16
org 100h

ROUNDS equ 1500

start:
        mov dx, ROUNDS
        xor ax, ax
        xor bx, bx
        xor si, si
.round:
        xor cx, cx                  ; LOOP from 0: 65536 passes
.pass:
        add ax, cx
        xor bx, ax
        add si, bx
        loop .pass
        dec dx
        jnz .round
        int 20h
