; DPMIMEM: a 32-bit client takes 0501h blocks of 68 KiB until the host
; refuses, then blocks of 4 KiB until it refuses again; it marks the first
; and last dword of each block through a flat 4 GiB selector, checks every
; mark once all are taken (no two blocks overlap), frees them all and asks
; 0500h again. Shows, in KiB: 0500h's largest block before, the total taken,
; the number of blocks, the refusal's code and the largest block left; then
; 0500h's free pages before and after. A failed check is "FAIL 00".
%include "dosprog.inc"
bits 16
org 100h

%macro dpmi 1
        mov ax, %1
        int 31h
%endmacro

table   equ 2000h                       ; address, handle: 8 bytes a block
blocks_max equ 400h

        keep_paras 600h
        dpmi_enter 1
        push ds
        pop es

        call info
        mov eax, [buffer]
        mov [largest], eax
        mov eax, [buffer + 14h]
        mov [free_before], eax

        mov cx, 1                       ; base 0, limit 4 GiB
        dpmi 0000h
        fail_if c
        mov bx, ax
        mov cx, 4092h
        dpmi 0009h
        fail_if c
        mov cx, 0FFFFh
        mov dx, 0FFFFh
        dpmi 0008h
        fail_if c
        mov fs, bx

        mov ebp, 11000h
.take:  mov ebx, ebp
        shr ebx, 16
        mov cx, bp
        dpmi 0501h
        jc .refused
        movzx edx, word [count]
        cmp dx, blocks_max
        fail_if ae
        mov [table + edx * 8], cx
        mov [table + edx * 8 + 2], bx
        mov [table + edx * 8 + 4], di
        mov [table + edx * 8 + 6], si
        shl ebx, 16
        mov bx, cx
        mov eax, edx                    ; marks: the block's number, inverted at its end
        or eax, 5A000000h
        mov [fs:ebx], eax
        not eax
        mov [fs:ebx + ebp - 4], eax
        mov [table_size + edx * 4], ebp
        add [total], ebp
        inc word [count]
        jmp .take
.refused:
        mov [refusal], ax
        cmp ebp, 1000h
        je .taken
        mov ebp, 1000h
        jmp .take

.taken: call info
        mov eax, [buffer]
        mov [largest_left], eax

        xor edx, edx                    ; every mark as written
.check: cmp dx, [count]
        je .free
        mov ebx, [table + edx * 8]
        mov ebp, [table_size + edx * 4]
        mov eax, edx
        or eax, 5A000000h
        cmp [fs:ebx], eax
        fail_if ne
        not eax
        cmp [fs:ebx + ebp - 4], eax
        fail_if ne
        inc dx
        jmp .check

.free:  xor edx, edx
.give:  cmp dx, [count]
        je .freed
        mov di, [table + edx * 8 + 4]
        mov si, [table + edx * 8 + 6]
        push edx
        dpmi 0502h
        pop edx
        fail_if c
        inc dx
        jmp .give

.freed: call info
        mov eax, [largest]
        call kib
        mov eax, [total]
        call kib
        print_word [count]
        print_word [refusal]
        mov eax, [largest_left]
        call kib
        print_crlf
        print_word [free_before]
        print_word [buffer + 14h]
        print_crlf
        exit 0

; 0500h into buffer.
info:   mov edi, buffer
        dpmi 0500h
        fail_if c
        ret

; EAX bytes shown in KiB (a word).
kib:    shr eax, 10
        print_word ax
        ret

entry:  dd 0
largest: dd 0
largest_left: dd 0
free_before: dd 0
total:  dd 0
count:  dw 0
refusal: dw 0
buffer: times 30h db 0
        align 16
        times 256 db 0
stack_top:
table_size equ table + blocks_max * 8    ; each block's size in bytes
