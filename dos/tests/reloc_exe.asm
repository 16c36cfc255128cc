; RELOC.EXE: code, data and stack in segments of their own, so that it only
; works when the loader has applied the relocations and set SS:SP, CS:IP and
; DS = ES = PSP. Prints "relocated" and ends with exit code 7.
        org 0
hdr:    db 'MZ'
        dw (stack_seg - hdr) % 512
        dw (stack_seg - hdr + 511) / 512
        dw 2                            ; relocations
        dw (image - hdr) / 16           ; header paragraphs
        dw 20h                          ; minimum extra: the stack
        dw 0FFFFh
        dw (stack_seg - image) / 16     ; SS
        dw 200h                         ; SP
        dw 0
        dw start - image                ; IP
        dw 0                            ; CS
        dw relocs - hdr
        dw 0
relocs: dw fix1 + 1 - image, 0
        dw fix2 + 1 - image, 0
        align 16, db 0

image:
start:  cmp word [es:0], 20CDh          ; ES is the PSP
        jne bad
fix1:   mov ax, (data - image) / 16
        mov ds, ax
fix2:   mov ax, (stack_seg - image) / 16
        mov bx, ss
        cmp ax, bx
        jne bad
        cmp sp, 200h
        jne bad
        mov dx, msg - data
        mov ah, 09h
        int 21h
        mov ax, 4C07h
        int 21h
bad:    mov ax, 4C01h
        int 21h
        align 16, db 0
data:
msg     db 'relocated', 13, 10, '$'
        align 16, db 0
stack_seg:
