; BIOSID: shows what the BIOS says about the machine and its video adapter,
; one line per query: a label, then the words that came back, in hex.
bits 16
org 100h
%include "dosprog.inc"

%macro show 1                   ; label, then a blank
        mov dx, %1
        call puts
%endmacro

start:
        push ds
        mov ax, 0F000h
        mov ds, ax
        mov al, [0FFFEh]        ; model byte
        mov si, 0FFF5h          ; the BIOS date, 8 characters
        mov di, date
        mov cx, 8
        push es
        push cs
        pop es
        rep movsb
        pop es
        pop ds
        mov ah, 0
        push ax
        show l_model
        pop ax
        call hex2
        show date_line
        call eol

        show l_disks            ; fixed disks at 0040:0075
        push ds
        mov ax, 40h
        mov ds, ax
        mov al, [75h]
        pop ds
        call hex2
        call eol

        show l_int11
        int 11h
        call hex4
        show l_int12
        int 12h
        call hex4
        call eol

        show l_c0               ; ES:BX -> the configuration table
        mov ah, 0C0h
        stc
        int 15h
        call flags_ah
        mov ax, [es:bx]         ; size, model, submodel, revision, features
        call hex4
        mov ax, [es:bx + 2]
        call hex4
        mov ax, [es:bx + 4]
        call hex4
        call eol

        show l_1a00
        mov ax, 1A00h
        int 10h
        call hex4
        mov ax, bx
        call hex4
        call eol
        show l_1a01             ; set, then read back
        mov ax, 1A01h
        mov bx, 0708h
        int 10h
        call hex4
        mov ax, 1A00h
        int 10h
        mov ax, bx
        call hex4
        mov ax, 1A01h           ; put it back
        mov bx, 0008h
        int 10h
        call eol

        show l_1210
        mov ah, 12h
        mov bx, 0FF10h
        mov cx, 0FFFFh
        int 10h
        mov ax, bx
        call hex4
        mov ax, cx
        call hex4
        call eol

        show l_sub              ; AL after each of BL=30h..36h with AL=1
        mov bl, 30h
.sub:   mov ax, 1201h
        push bx
        int 10h
        pop bx
        call hex2
        inc bl
        cmp bl, 37h
        jb .sub
        mov ax, 1203h           ; AL out of range
        mov bl, 31h
        int 10h
        call hex2
        call eol

        show l_flags            ; 0040:0089 after 400 lines, no palette loading
        mov ax, 1202h
        mov bl, 30h
        int 10h
        push ds
        mov ax, 40h
        mov ds, ax
        mov al, [89h]
        pop ds
        call hex2
        mov ax, 1200h           ; and after 200 lines, palette loading back
        mov bl, 30h
        int 10h
        mov ax, 1200h
        mov bl, 31h
        int 10h
        push ds
        mov ax, 40h
        mov ds, ax
        mov al, [89h]
        pop ds
        call hex2
        call eol

        mov ax, 4C00h
        int 21h

; CF as C or N, then AH in hex.
flags_ah:
        push ax
        mov dl, 'N'
        jnc .nc
        mov dl, 'C'
.nc:    mov ah, 02h
        int 21h
        pop ax
        push ax
        mov al, ah
        call hex2
        pop ax
        ret

; AX or AL in hex, then a blank.
hex4:   print_hex16 ax
        jmp blank
hex2:   print_hex8 al
blank:  push ax
        mov dl, ' '
        mov ah, 02h
        int 21h
        pop ax
        ret

puts:   push ax
        mov ah, 09h
        int 21h
        pop ax
        ret

eol:    mov dx, crlf
        jmp puts

l_model   db "model $"
date_line db "date "
date      db "........ $"
l_disks   db "disks $"
l_int11   db "int11 $"
l_int12   db "int12 $"
l_c0      db "c0 $"
l_1a00    db "1a00 $"
l_1a01    db "1a01 $"
l_1210    db "1210 $"
l_sub     db "30-36 $"
l_flags   db "0089 $"
crlf      db 13, 10, "$"
