; XMS32: the XMS functions with 32-bit registers (a 386) in the steps a
; program takes with more than 64 MB: the words that came back, in hex; a
; 32-bit register as its high word, then its low word.
%include "dosprog.inc"
bits 16
cpu 386
org 100h

%macro xms 1                    ; function AH
        mov ah, %1
        call far [entry]
%endmacro
%macro show 1                   ; a word register or memory word
        print_word %1
%endmacro
%macro show32 1                 ; a 32-bit register
        push eax
        mov eax, %1
        ror eax, 16
        print_word ax
        ror eax, 16
        print_word ax
        pop eax
%endmacro
%macro show_b 1                 ; a byte register
        push ax
        movzx ax, %1
        print_word ax
        pop ax
%endmacro
%macro nl 0
        push ax
        push dx
        print_crlf
        pop dx
        pop ax
%endmacro
%macro junk 0                   ; upper halves that must not leak through
        mov eax, 5A5A0000h
        mov ebx, 0A5A50000h
        mov ecx, 5A5A0000h
        mov edx, 0A5A50000h
%endmacro

start:
        mov ax, 4310h
        int 2Fh
        mov [entry], bx
        mov [entry + 2], es

        ; Free memory: 32-bit figures, the highest byte; 08h caps them.
        junk
        xms 88h
        call free32
        xms 08h
        show ax
        show dx
        nl

        ; 64 MB in one block; its size, locks and free handles; 0Eh caps it.
        junk
        mov edx, 10000h
        xms 89h
        show ax
        show dx
        mov [h], dx
        call info32
        mov dx, [h]
        xms 0Eh
        show dx
        nl

        ; Grown to 96 MB; more than is free (A0h); locked (ABh).
        mov dx, [h]
        mov ebx, 18000h
        xms 8Fh
        show ax
        call info32
        junk
        xms 88h
        call free32
        mov dx, [h]
        mov ebx, 20000h
        xms 8Fh
        show ax
        show_b bl
        mov dx, [h]
        xms 0Ch
        mov dx, [h]
        mov ebx, 100h
        xms 8Fh
        show ax
        show_b bl
        mov dx, [h]
        xms 0Dh
        nl

        ; Shrunk to 0 KB, bad handle (A2h); what is left taken whole, then
        ; none is free (A0h: EAX and EDX 0, ECX still the top).
        mov dx, [h]
        xor ebx, ebx
        xms 8Fh
        show ax
        call info32
        mov dx, 7777h
        xms 8Eh
        show ax
        show_b bl
        xms 88h
        mov edx, eax
        xms 89h
        show ax
        mov [h2], dx
        junk
        xms 88h
        call free32
        mov edx, 0FFFFFFFFh
        xms 89h
        show ax
        show_b bl
        nl
        exit 0

; After 88h: EAX, EDX, ECX and BL.
free32:
        show32 eax
        show32 edx
        show32 ecx
        show_b bl
        ret

; 8Eh on handle [h]: AX, BH, CX and EDX.
info32:
        junk
        mov dx, [h]
        xms 8Eh
        show ax
        show_b bh
        show32 ecx
        show32 edx
        ret

entry:  dd 0
h:      dw 0
h2:     dw 0
