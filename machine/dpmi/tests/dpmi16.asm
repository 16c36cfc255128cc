; DPMI16 [G]: a 16-bit DPMI client. Finds the host, enters protected mode,
; shows what it got there (selectors, the PSP and environment selectors,
; INT 2Fh 1686h, INT 31h 0400h and an unknown function), prints through
; INT 21h 09h and 40h and ends with exit code 42. With G it loads a bad
; selector into DS instead, which no handler catches; with U it runs an
; undefined opcode. Without a host
; (an 8086) it ends with exit code 3. With L it leaves 1 MB of extended
; memory and a descriptor allocated as it ends.
%include "dosprog.inc"
bits 16
org 100h

        keep_paras 100h
        mov ax, 1686h                   ; real mode: nobody answers
        int 2Fh
        print_word ax
        mov ax, 1687h
        int 2Fh
        print_word ax
        test ax, ax
        jz .host
        print_crlf
        exit 3
.host:  print_word bx
        mov [flags], bx
        print_hex8 cl
        print_word dx
        mov [entry], di
        mov [entry + 2], es
        mov [paras], si
        mov ah, 48h                     ; the host's private area
        mov bx, [paras]
        int 21h
        fail_if c
        mov es, ax
        test byte [flags], 1            ; a 32-bit client where the host has none: refused
        jnz .wide
        mov ax, 1
        call far [entry]
        fail_if nc
        print_word ax
.wide:  mov ax, 0
        call far [entry]
        fail_if c
        print_crlf
        mov ax, cs                      ; LDT selectors, the PSP's limit
        and ax, 7
        print_word ax
        mov [pspsel], es
        lsl ax, [pspsel]
        print_word ax
        mov bx, [es:2Ch]                ; the environment through its selector
        push es
        mov es, bx
        mov dl, [es:0]
        mov ah, 02h
        int 21h
        pop es
        print_crlf
        mov ax, 1686h
        int 2Fh
        print_word ax
        mov ax, 0400h
        int 31h
        print_word ax
        print_word bx
        print_hex8 cl
        print_word dx
        mov ax, 0A00h
        int 31h
        sbb bx, bx
        print_word bx
        print_word ax
        print_crlf
        mov si, 81h                     ; G in the tail: a fault nobody handles
        mov cl, [es:80h]
        xor ch, ch
.tail:  jcxz .fine
        cmp byte [es:si], 'G'
        je .fault
        cmp byte [es:si], 'L'
        je .leak
        cmp byte [es:si], 'U'
        je .undefined
        inc si
        dec cx
        jmp .tail
.fault: mov ax, 1234h
        mov ds, ax
.undefined:
        db 0Fh, 0FFh
.leak:  mov bx, 10h                     ; 1 MB of extended memory, never freed
        xor cx, cx
        mov ax, 0501h
        int 31h
        mov cx, 1                       ; and a descriptor
        xor ax, ax
        int 31h
.fine:  print_dollar hello
        mov ah, 40h
        mov bx, 1
        mov cx, bye_len
        mov dx, bye
        int 21h
        exit 42

hello:  db "hello from protected mode", 13, 10, "$"
bye:    db "written with 40h", 13, 10
bye_len equ $ - bye
entry:  dd 0
paras:  dw 0
flags:  dw 0
pspsel: dw 0
        align 16
        times 256 db 0
stack_top:
