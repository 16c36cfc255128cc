; EATMEM: gives back all but 4 KiB of its own block, shows the largest free
; block in hexadecimal paragraphs, takes it and ends without freeing it.
%include "dosprog.inc"
        org 100h
        mov ah, 4Ah
        mov bx, 100h
        int 21h                 ; ES = PSP at entry
        mov ah, 48h
        mov bx, 0FFFFh
        int 21h                 ; fails: BX = largest
        push bx
        print_hex16 bx
        print_crlf
        pop bx
        mov ah, 48h
        int 21h
        mov al, 0
        jnc ended
        mov al, 1
ended:  exit al
