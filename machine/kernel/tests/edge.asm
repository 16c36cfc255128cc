; EDGE: file positions at the 32-bit limit, on BIG.DAT (4 GiB and more on the
; host). Each step prints its result: "+DDDD:AAAA" (carry clear, DX:AX, or
; AX alone for reads and writes as "+AAAA") or "-EEEE" (carry set, error).
cpu 8086
org 100h
%include "dosprog.inc"

start:
        mov dx, name
        mov ax, 3D02h
        int 21h
        jnc .open
        jmp fail
.open:  mov bx, ax

        mov ax, 4202h           ; the end: at most 4 GiB - 1
        xor cx, cx
        xor dx, dx
        int 21h
        call show_pos

        mov ax, 4201h           ; one more from there: past the limit
        xor cx, cx
        mov dx, 1
        int 21h
        call show_pos

        mov ax, 4200h           ; 16 bytes before the limit
        mov cx, 0FFFFh
        mov dx, 0FFF0h
        int 21h
        call show_pos

        mov ah, 3Fh             ; 32 wanted, 15 up to the limit
        mov cx, 32
        mov dx, buf
        int 21h
        call show_count

        mov ah, 3Fh             ; nothing behind it
        mov cx, 32
        mov dx, buf
        int 21h
        call show_count

        mov ax, 4201h           ; the position has not wrapped
        xor cx, cx
        xor dx, dx
        int 21h
        call show_pos

        mov ax, 4200h
        mov cx, 0FFFFh
        mov dx, 0FFF0h
        int 21h
        mov ah, 40h             ; a write that would end past the limit
        mov cx, 32
        mov dx, buf
        int 21h
        call show_count

        mov ax, 4200h           ; before the start
        xor cx, cx
        mov dx, 4
        int 21h
        mov ax, 4201h
        mov cx, 0FFFFh
        mov dx, 0FFF0h
        int 21h
        call show_pos

        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
fail:   mov ax, 4C01h
        int 21h

; Prints the result of a seek and a blank.
show_pos:
        jc show_err
        push ax
        mov al, '+'
        call putc
        mov ax, dx
        print_hex16 ax
        mov al, ':'
        call putc
        pop ax
        print_hex16 ax
        jmp blank

; Prints the result of a read or write and a blank.
show_count:
        jc show_err
        push ax
        mov al, '+'
        call putc
        pop ax
        print_hex16 ax
        jmp blank

show_err:
        push ax
        mov al, '-'
        call putc
        pop ax
        print_hex16 ax
blank:  mov al, ' '
        jmp putc

putc:   push ax
        push dx
        mov dl, al
        mov ah, 02h
        int 21h
        pop dx
        pop ax
        ret

name    db 'BIG.DAT', 0
buf     times 32 db 'w'
