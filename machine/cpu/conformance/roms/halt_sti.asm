; HLT with interrupts on: nothing on a bare PC can wake the CPU.
        bits 16
        section .text start=0
start:  mov al, 'z'
        out 0E9h, al
        sti
        hlt
        section .reset start=0FFF0h
        jmp 0F000h:start
        times 16 - ($ - $$) db 0
