; A20: switches the A20 line every way a program can and shows, each time,
; whether FFFF:0500 wraps onto 0000:04F0 ("wrap") or not ("high"), then
; what INT 15h says about the memory above 1 MiB.
%include "dosprog.inc"
bits 16
org 100h

start:
        call show_line                  ; as the machine starts
        in al, 92h                      ; the fast gate
        call hex_al
        or al, 2
        out 92h, al
        call show_line
        in al, 92h
        call hex_al
        and al, 0FDh
        out 92h, al
        call show_line

        call kbc_wait                   ; the 8042's output port
        mov al, 0D1h
        out 64h, al
        call kbc_wait
        mov al, 0DFh
        out 60h, al
        call show_line
        call kbc_wait
        mov al, 0D0h
        out 64h, al
.full:  in al, 64h
        test al, 1
        jz .full
        in al, 60h
        call hex_al
        call kbc_wait
        mov al, 0D1h
        out 64h, al
        call kbc_wait
        mov al, 0DDh
        out 60h, al
        call show_line

        mov ax, 2401h                   ; the BIOS
        int 15h
        call show_line
        mov ax, 2402h
        int 15h
        call hex_al
        mov ax, 2400h
        int 15h
        call show_line
        mov ax, 2403h
        int 15h
        print_hex16 bx
        print_crlf

        mov ah, 88h
        int 15h
        call hex_word
        mov ax, 0E801h
        int 15h
        push dx
        push cx
        push bx
        call hex_word
        pop ax
        call hex_word
        pop ax
        call hex_word
        pop ax
        call hex_word
        print_crlf
        exit 0

kbc_wait:
        in al, 64h
        test al, 2
        jnz kbc_wait
        ret

; "wrap" or "high", then a line end.
show_line:
        push ax
        a20_wraps
        mov dx, t_high
        jne .show
        mov dx, t_wrap
.show:  mov ah, 09h
        int 21h
        pop ax
        ret

; AL in hex and a blank, AX kept.
hex_al:
        push ax
        xor ah, ah
        print_word ax
        pop ax
        ret

hex_word:
        print_word ax
        ret

t_wrap: db 'wrap', 13, 10, '$'
t_high: db 'high', 13, 10, '$'
