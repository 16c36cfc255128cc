; WHERE: shows the segment of its own PSP in hexadecimal.
%include "dosprog.inc"
        org 100h
        mov bx, cs
        print_hex16 bx
        print_crlf
        exit 0
