; BADCHAIN: damages the memory chain as a runaway program might: the size in
; its own block header runs past the top of memory. Then it ends.
        org 100h
        mov ax, cs
        dec ax
        mov es, ax
        mov word [es:3], 0FFFFh
        mov ax, 4C00h
        int 21h
