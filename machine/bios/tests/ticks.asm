; TICKS [n]: hooks INT 1Ch, waits in HLT until n timer ticks (default 18)
; have come, puts the vector back and ends with the count as its exit code.
bits 16
org 100h

start:
        mov si, 81h             ; the count from the command tail
        xor bx, bx
.skip:  lodsb
        cmp al, ' '
        je .skip
.digit: sub al, '0'
        cmp al, 9
        ja .parsed
        xor ah, ah
        imul bx, bx, 10
        add bx, ax
        lodsb
        jmp .digit
.parsed:
        test bx, bx
        jnz .have
        mov bx, 18
.have:  mov [wanted], bx

        mov ax, 351Ch           ; keep the old vector, chain to it
        int 21h
        mov [old], bx
        mov [old + 2], es
        mov dx, tick
        mov ax, 251Ch
        int 21h

        sti
.wait:  hlt
        mov ax, [count]
        cmp ax, [wanted]
        jb .wait

        push ds
        lds dx, [old]
        mov ax, 251Ch
        int 21h
        pop ds
        mov al, [count]
        mov ah, 4Ch
        int 21h

tick:   inc word [cs:count]
        jmp far [cs:old]

count   dw 0
wanted  dw 0
old     dd 0
