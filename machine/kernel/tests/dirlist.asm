; DIRLIST [pattern]: lists a directory as a run-time library's "any file"
; search does: find first with attribute 3Fh, then find next to the end.
; Each entry: its name, a blank, its attribute in hex. Exit code 0, or the
; DOS error of a find first that found nothing.
bits 16
cpu 8086
org 100h
%include "dosprog.inc"

start:
        mov dx, dta
        mov ah, 1Ah
        int 21h
        mov dx, all
        mov bl, [80h]           ; a pattern on the command line replaces *.*
        or bl, bl
        jz .first
        xor bh, bh
        mov byte [81h+bx], 0
        mov dx, 81h
.blank: mov si, dx
        cmp byte [si], ' '
        jne .first
        inc dx
        jmp .blank
.first: mov cx, 3Fh
        mov ah, 4Eh
        int 21h
        jc .done
.entry: mov si, dta+1Eh
.name:  lodsb
        or al, al
        jz .attr
        mov dl, al
        mov ah, 02h
        int 21h
        jmp .name
.attr:  mov dl, ' '
        mov ah, 02h
        int 21h
        mov al, [dta+15h]
        print_hex8 al
        mov dx, crlf
        mov ah, 09h
        int 21h
        mov ah, 4Fh
        int 21h
        jnc .entry
        xor al, al
        jmp .exit
.done:
.exit:  mov ah, 4Ch
        int 21h


all     db "*.*", 0
crlf    db 13, 10, "$"
dta     times 43 db 0
