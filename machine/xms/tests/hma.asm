; HMA: takes the HMA through XMS and runs code there, a routine called
; 2000 times in each state (often enough for the CPU to keep it decoded):
; with A20 on, FFFF:0500 is the HMA's routine; off, it wraps to 0000:04F0,
; where another one lies; on again, the HMA's is still there. Shows for
; each state how often the answer changed within the run (1: at its start)
; and the last answer.
%include "dosprog.inc"
cpu 8086
bits 16
org 100h

%macro xms 1
        mov ah, %1
        call far [entry]
%endmacro

start:
        mov ax, 4310h
        int 2Fh
        mov [entry], bx
        mov [entry + 2], es
        mov dx, 0FFFFh
        xms 01h
        print_word ax
        xms 03h
        mov ax, 0FFFFh                  ; the HMA's routine
        mov es, ax
        mov di, 0500h
        mov si, in_hma
        mov cx, 4
        rep movsb
        call calls
        xms 04h
        xor ax, ax                      ; the one below, where it wraps to
        mov es, ax
        mov di, 04F0h
        mov si, below
        mov cx, 4
        rep movsb
        call calls
        xms 03h
        call calls
        xms 04h
        xms 02h
        print_word ax
        print_crlf
        exit 0

calls:  mov cx, 2000
        xor bx, bx
        xor dx, dx
.again: push bx
        push cx
        push dx
        call far [routine]
        pop dx
        pop cx
        pop bx
        cmp ax, bx
        je .same
        inc dx
        mov bx, ax
.same:  loop .again
        print_word dx
        print_word bx
        ret

entry:   dd 0
routine: dw 0500h, 0FFFFh
in_hma:  mov ax, 1234h
         retf
below:   mov ax, 5678h
         retf
