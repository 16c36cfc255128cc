; RENFCB old new: renames with the FCB call 17h, wildcards allowed ("*.TXT
; *.DOC"). Exit code 0 when every match was renamed, 1 otherwise.
bits 16
cpu 8086
org 100h

start:
        cld
        mov si, 81h
        mov di, fcb
        mov ax, 2901h           ; parse, skipping leading blanks
        int 21h
        mov di, second
        mov ax, 2901h
        int 21h
        mov si, second + 1      ; the new name goes at 11h of the first FCB
        mov di, fcb + 11h
        mov cx, 11
        rep movsb
        mov dx, fcb
        mov ah, 17h
        int 21h
        and al, 1               ; 0 renamed, FFh not
        mov ah, 4Ch
        int 21h

fcb:    times 37 db 0
second: times 37 db 0
