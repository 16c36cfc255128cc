; Code that rewrites itself three ways on every pass: a new immediate, a new
; opcode of the same length, and an instruction turned into two shorter ones
; and back. Ends in HLT.
bits 16
org 100h

        mov cx, 200
        xor ax, ax
        xor bx, bx
        xor dx, dx
pass:
        mov [cs:imm+2], cl              ; the immediate of the ADD below
        mov byte [cs:op], 40h           ; inc ax ...
        test cl, 1
        jz .even
        mov byte [cs:op], 48h           ; ... or dec ax
.even:
        mov word [cs:two], 01B2h        ; mov dl, 1 ...
        test cl, 2
        jz .patched
        mov word [cs:two], 9042h        ; ... or inc dx; nop
.patched:
imm:    add bx, byte 0
op:     inc ax
two:    mov dl, 1
        add dx, bx
        loop pass
        hlt
