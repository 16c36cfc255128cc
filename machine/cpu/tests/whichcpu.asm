; WHICHCPU: names the processor as programs of the time tell them apart by
; FLAGS: bits 12-15 stay set on an 8086, stay clear on a 286 in real mode,
; and IOPL/NT (bits 12-14) can be changed on a 386.
        cpu 386
        org 100h
        pushf
        pop ax
        and ax, 0FFFh
        push ax
        popf
        pushf
        pop ax
        and ax, 0F000h
        cmp ax, 0F000h
        mov dx, is8086
        je show
        pushf
        pop ax
        or ax, 7000h
        push ax
        popf
        pushf
        pop ax
        test ax, 7000h
        mov dx, is286
        jz show
        mov dx, is386
show:   mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
is8086  db '8086', 13, 10, '$'
is286   db '286', 13, 10, '$'
is386   db '386', 13, 10, '$'
