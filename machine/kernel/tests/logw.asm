; LOGW: writes "abc" to C:\TESSERA.LOG through 3Dh and 40h at its start,
; as a program that overwrites a file in place, then asks for its
; attributes (43h) and opens it as an FCB (0Fh). The exit code has a bit
; for each call that failed: 1 open, 2 write, 4 attributes, 8 FCB open.
bits 16
cpu 8086
org 100h

start:
        xor bl, bl
        mov dx, name
        mov ax, 3D01h           ; open for writing, at offset 0
        int 21h
        jnc .opened
        or bl, 1
        jmp .attr
.opened:
        mov si, ax
        mov bx, si
        mov dx, text
        mov cx, 3
        mov ah, 40h
        int 21h
        mov bx, si
        pushf
        mov ah, 3Eh
        int 21h
        xor bl, bl
        popf
        jnc .attr
        or bl, 2
.attr:  mov dx, name
        mov ax, 4300h
        int 21h
        jnc .fcb
        or bl, 4
.fcb:   mov dx, fcb
        mov ah, 0Fh
        int 21h
        test al, al
        jz .done
        or bl, 8
.done:  mov al, bl
        mov ah, 4Ch
        int 21h

name:   db 'C:\TESSERA.LOG', 0
text:   db 'abc'
fcb:    db 3, 'TESSERA LOG'
        times 25 db 0
