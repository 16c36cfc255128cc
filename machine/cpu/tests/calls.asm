; Calls, returns and jumps whose words wrap at the end of their segment or
; land on code that has run, pass after pass, so that both the word-by-word
; and the one-piece forms run from decoded blocks. Ends in HLT.
bits 16
org 100h

PASSES equ 40

start:
        mov ax, cs
        mov [direct+3], ax          ; the direct far call's segment
        mov [far_ptr+2], ax
        add ax, 1000h
        mov es, ax                  ; a pointer across the end of ES
        mov word [es:0FFFEh], far_target
        mov [es:0], cs
        mov cx, PASSES
        xor bp, bp
        xor dx, dx
        mov di, 1
pass:
        ; CS:IP pushed across the end of the stack segment, and popped back
        mov bx, sp
        mov sp, 2
direct: call 0:far_target
        mov sp, bx
        ; through the pointer that wraps, calling and jumping
        call far [es:0FFFEh]
        mov word [es:0FFFEh], after_jump
        jmp far [es:0FFFEh]
        hlt                         ; not reached
after_jump:
        mov word [es:0FFFEh], far_target
        ; CS pushed over the first two bytes of code that has run, which then
        ; runs as they are now: 00 20, add [bx+si],ah
        call victim
        mov bx, sp
        mov sp, victim + 2
        call far [far_ptr]
        mov sp, bx
        call victim
        mov word [victim], 4242h    ; put back
        ; a near call's return address over the first byte of code that has
        ; run, which then runs as it is now: 01 FA, add dx,di
        call near_victim
        mov bx, sp
        mov sp, near_victim + 1
        call near_victim
        mov sp, bx
        mov byte [near_victim], 85h ; put back
        loop pass
        hlt

far_target:
        inc bp
        retf
        dw 0                        ; the pushed IP lands here
victim:
        inc dx
        inc dx
        inc dx
        inc dx
        ret
        db 0                        ; the pushed IP's low byte lands here
near_victim:
        db 85h, 0FAh                ; test dx,di
        inc dx
        ret
far_ptr:  dw far_target, 0
