; Which CPU runs: PUSH SP stores SP after the decrement on an 8086, before
; it on a 286. Stacks and data in RAM: what reset leaves there is zero.
        bits 16
        section .text start=0
start:  xor ax, ax
        mov ss, ax
        mov sp, 1000h
        push sp
        pop bx
        mov si, t8086
        cmp bx, 1000h
        jne .out
        mov si, t286
.out:   cs lodsb
        test al, al
        jz .end
        out 0E9h, al
        jmp .out
.end:   cli
        hlt
t8086:  db "8086", 10, 0
t286:   db "286", 10, 0
        section .reset start=0FFF0h
        jmp 0F000h:start
        times 16 - ($ - $$) db 0
