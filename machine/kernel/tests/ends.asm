; ENDS mode: says "child runs", takes a memory block of its own, points
; INT 23h and INT 24h at its own handlers, then ends the way mode says:
;   4  4Ch with code 4       0  function 00h          2  INT 20h
;   7  INT 27h               1  31h with code 1       c  reads keys (Ctrl-C ends it)
;   a  writes to PRN, which has nothing attached (its INT 24h answers Abort)
;   d  divides by zero       u  an invalid opcode
;   w  reads a word at offset FFFFh (the 286 faults)
        cpu 286
        org 100h
        mov dx, hello
        mov ah, 09h
        int 21h
        mov ah, 48h
        mov bx, 10h
        int 21h
        mov ax, 2523h
        mov dx, on_break
        int 21h
        mov ax, 2524h
        mov dx, on_crit
        int 21h
        mov si, 81h
skip:   lodsb
        cmp al, ' '
        je skip
        mov di, modes
find:   cmp byte [di], 0
        je unknown
        cmp al, [di]
        je found
        add di, 3
        jmp find
found:  jmp [di + 1]
unknown:
        mov ax, 4C63h
        int 21h

by_4c:  mov ax, 4C04h
        int 21h
by_00:  mov ah, 00h
        int 21h
by_20:  int 20h
by_27:  mov dx, the_end
        int 27h
by_31:  mov ax, 3101h
        mov dx, 20h
        int 21h
by_key: mov ah, 01h
        int 21h
        jmp by_key
by_crit:
        mov ax, 3D01h
        mov dx, printer
        int 21h
        mov bx, ax
        mov ah, 40h
        mov cx, 1
        mov dx, printer
        int 21h
        mov ax, 4C09h           ; not reached: the Abort ends it
        int 21h
by_div: xor ax, ax
        xor bl, bl
        div bl
        mov ax, 4C08h           ; not reached
        int 21h
by_ud:  db 0FEh, 0F8h           ; FE /7 with a register operand
        mov ax, 4C08h           ; not reached
        int 21h
by_gp:  int 0Dh                 ; asked for: IRQ 5's handler returns
        mov bx, 0FFFFh
        mov ax, [bx]
        mov ax, 4C08h           ; not reached on a 286
        int 21h

on_break:                       ; Ctrl-C: carry set asks DOS to end the program
        stc
        retf
on_crit:
        mov al, 2               ; Abort
        iret

modes   db '4'
        dw by_4c
        db '0'
        dw by_00
        db '2'
        dw by_20
        db '7'
        dw by_27
        db '1'
        dw by_31
        db 'c'
        dw by_key
        db 'a'
        dw by_crit
        db 'd'
        dw by_div
        db 'u'
        dw by_ud
        db 'w'
        dw by_gp
        db 0
hello   db 'child runs', 13, 10, '$'
printer db 'PRN', 0
the_end:
