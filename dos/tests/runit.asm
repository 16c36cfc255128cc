; RUNIT program [arguments]: runs the program (a full file name) with the
; arguments through DOS exec and ends with its exit code; when exec fails,
; says "exec error" and ends with the DOS error code.
        org 100h
%include "dosprog.inc"

        keep_paras 100h         ; 4 KiB
        mov si, 81h
skip:   lodsb
        cmp al, ' '
        je skip
        mov di, path
copy:   cmp al, ' '
        je named
        cmp al, 13
        je named
        stosb
        lodsb
        jmp copy
named:  mov byte [di], 0
        dec si                  ; the tail keeps the blank in front
        mov di, tail + 1
        xor cx, cx
rest:   lodsb
        stosb
        cmp al, 13
        je tailed
        inc cx
        jmp rest
tailed: mov [tail], cl
        mov [block + 4], cs
        mov [block + 8], cs
        mov [block + 12], cs
        mov ax, 4B00h
        mov dx, path
        mov bx, block
        int 21h
        jc failed
        mov ah, 4Dh
        int 21h
        mov ah, 4Ch
        int 21h
failed: push ax
        mov dx, errmsg
        mov ah, 09h
        int 21h
        pop ax
        mov ah, 4Ch
        int 21h

errmsg  db 'exec error', 13, 10, '$'
block   dw 0, tail, 0, fcb, 0, fcb, 0
fcb     db 0, '           ', 0, 0, 0, 0
path    times 80 db 0
tail    times 130 db 0
        times 256 db 0
stack_top:
