; LEAK [N]: takes an XMS block of 1 MB and 8 EMS pages and ends without
; giving them back; with N the EMS handle is named KEEPME first.
%include "dosprog.inc"
bits 16
org 100h

        mov ax, 4310h
        int 2Fh
        mov [entry], bx
        mov [entry + 2], es
        mov ah, 09h
        mov dx, 1024
        call far [entry]
        mov bx, 8
        mov ah, 43h
        int 67h
        push cs
        pop es
        mov al, 'N'                     ; anywhere in the command tail
        mov di, 81h
        xor ch, ch
        mov cl, [80h]
        jcxz .end
        repne scasb
        jne .end
        mov si, name
        mov ax, 5301h
        int 67h
.end:   exit 0

name:   db 'KEEPME', 0, 0
entry:  dd 0
