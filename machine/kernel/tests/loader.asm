; LOADER [r]: loads C:\ENDS.COM with 4B01h (mode 2: it ends with INT 20h),
; starts it at the SS:SP and CS:IP that DOS put in the parameter block, and
; gets control back when it ends: at an address of its own that it writes
; into the child's PSP:0Ah, or with r at the return of the 4B01h call, where
; DOS points it. Then it says so and ends with exit code 6.
        cpu 286
        org 100h
%include "dosprog.inc"

        keep_paras 100h
        mov si, 81h
skip:   lodsb
        cmp al, ' '
        je skip
        mov [mode], al
        mov [block + 4], cs
        mov [block + 8], cs
        mov [block + 12], cs
        mov ax, 4B01h
        mov dx, path
        mov bx, block
        int 21h
        jc failed
        cmp byte [started], 0
        jne by_default
        mov byte [started], 1
        mov ah, 62h             ; the child is the current process now
        int 21h
        mov ax, cs
        cmp ax, bx
        je not_current
        mov [child], bx
        cmp byte [mode], 'r'
        je go
        mov es, bx
        mov word [es:0Ah], done
        mov [es:0Ch], cs
go:     cli
        mov ss, [block + 10h]
        mov sp, [block + 0Eh]
        sti
        pop ax                  ; what DOS would start it with
        mov ds, [cs:child]
        mov es, [cs:child]
        jmp far [cs:block + 12h]

done:   push cs
        pop ds
        mov dx, at_done
        jmp report
by_default:
        mov dx, at_4b01
report: mov ah, 09h
        int 21h
        mov ah, 62h
        int 21h
        mov ax, cs
        cmp ax, bx
        jne not_current
        mov ax, 4C06h
        int 21h
not_current:
        mov dx, wrong_psp
        jmp fail_msg
failed: mov dx, errmsg
fail_msg:
        push cs
        pop ds
        mov ah, 09h
        int 21h
        mov ax, 4C01h
        int 21h

path      db 'C:\ENDS.COM', 0
block     dw 0, tail, 0, 5Ch, 0, 6Ch, 0
          dw 0, 0, 0, 0         ; SS:SP and CS:IP, from DOS
tail      db 2, ' 2', 13
mode      db 0
started   db 0
child     dw 0
at_done   db 'loader back at its terminate address', 13, 10, '$'
at_4b01   db 'loader back behind 4B01h', 13, 10, '$'
wrong_psp db 'wrong current process', 13, 10, '$'
errmsg    db 'exec error', 13, 10, '$'
          times 256 db 0
stack_top:
