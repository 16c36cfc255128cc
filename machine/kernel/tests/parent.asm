; PARENT mode: runs C:\ENDS.COM with its own command tail (so with mode) and
; says what came back:
;   end=HHHH sp=ok vec=ok mem=same psp=ok
; end is what 4Dh reports (AH how, AL the code); sp whether SS:SP are as
; before; vec whether INT 23h and 24h are PARENT's own again; mem whether
; the largest free block is as before ("less" when something stayed); psp
; whether PARENT is the current process.
        cpu 286
        org 100h
%include "dosprog.inc"

        keep_paras 100h         ; 4 KiB
        mov ax, 2523h
        mov dx, own23
        int 21h
        mov ax, 2524h
        mov dx, own24
        int 21h
        mov [block + 4], cs
        mov [block + 8], cs
        mov [block + 12], cs
        mov ah, 48h
        mov bx, 0FFFFh
        int 21h
        mov [free], bx
        mov [old_sp], sp
        mov ax, 4B00h
        mov dx, path
        mov bx, block
        int 21h
        jc failed
        mov si, sp_bad
        cmp sp, [old_sp]
        jne sp_done
        mov ax, ss
        mov bx, cs
        cmp ax, bx
        jne sp_done
        mov si, sp_ok
sp_done:
        mov [sp_word], si
        mov ah, 4Dh
        int 21h
        mov di, end_hex
        call hex4
        mov dx, end_txt
        call print
        mov dx, [sp_word]
        call print
        mov dx, vec_bad
        mov ax, 3523h
        int 21h
        cmp bx, own23
        jne vec_done
        mov ax, 3524h
        int 21h
        cmp bx, own24
        jne vec_done
        mov ax, es
        mov bx, cs
        cmp ax, bx
        jne vec_done
        mov dx, vec_ok
vec_done:
        call print
        mov ah, 48h
        mov bx, 0FFFFh
        int 21h
        mov dx, mem_same
        cmp bx, [free]
        je mem_done
        mov dx, mem_less
mem_done:
        call print
        mov ah, 62h
        int 21h
        mov dx, psp_ok
        mov ax, cs
        cmp ax, bx
        je psp_done
        mov dx, psp_bad
psp_done:
        call print
        mov ax, 4C00h
        int 21h
failed: mov dx, errmsg
        call print
        mov ax, 4C01h
        int 21h

own23:  iret
own24:  mov al, 3
        iret

print:  push cs
        pop ds
        mov ah, 09h
        int 21h
        ret

; AX as four hexadecimal digits at DI.
hex4:   mov cx, 4
.digit: rol ax, 1
        rol ax, 1
        rol ax, 1
        rol ax, 1
        mov bl, al
        and bl, 0Fh
        add bl, '0'
        cmp bl, '9'
        jbe .put
        add bl, 'A' - '0' - 10
.put:   mov [di], bl
        inc di
        loop .digit
        ret

path     db 'C:\ENDS.COM', 0
block    dw 0, 80h, 0, 5Ch, 0, 6Ch, 0
end_txt  db 'end='
end_hex  db '0000$'
sp_ok    db ' sp=ok$'
sp_bad   db ' sp=lost$'
vec_ok   db ' vec=ok$'
vec_bad  db ' vec=child$'
mem_same db ' mem=same$'
mem_less db ' mem=less$'
psp_ok   db ' psp=ok', 13, 10, '$'
psp_bad  db ' psp=wrong', 13, 10, '$'
errmsg   db 'exec error', 13, 10, '$'
free     dw 0
old_sp   dw 0
sp_word  dw 0
         times 256 db 0
stack_top:
