; REPEAT: runs Z:\COMMAND.COM /C REM a thousand times with 4B00h, then says
; "1000 runs" and whether the largest free block is as before, or at the
; first failing start "exec error".
        cpu 286
        org 100h
%include "dosprog.inc"

        keep_paras 100h
        mov [block + 4], cs
        mov [block + 8], cs
        mov [block + 12], cs
        mov ah, 48h
        mov bx, 0FFFFh
        int 21h
        mov [free], bx
        mov cx, 1000
again:  push cx
        mov ax, 4B00h
        mov dx, path
        mov bx, block
        int 21h
        pop cx
        jc failed
        loop again
        mov ah, 48h
        mov bx, 0FFFFh
        int 21h
        mov dx, same
        cmp bx, [free]
        je report
        mov dx, lost
report: mov ah, 09h
        int 21h
        mov ax, 4C00h
        int 21h
failed: mov dx, errmsg
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h

path    db 'Z:\COMMAND.COM', 0
block   dw 0, tail, 0, fcb, 0, fcb, 0
tail    db 7, ' /C REM', 13
fcb     db 0, '           ', 0, 0, 0, 0
same    db '1000 runs, memory as before', 13, 10, '$'
lost    db '1000 runs, memory lost', 13, 10, '$'
errmsg  db 'exec error', 13, 10, '$'
free    dw 0
        times 256 db 0
stack_top:
