; A loop without end: only the instruction budget stops it. A short image
; (4 KiB), placed so that it ends at FFFFFh.
        bits 16
        section .text start=0F000h
start:  jmp start
        section .reset start=0FFF0h
        jmp 0F000h:start
        times 16 - ($ - $$) db 0
