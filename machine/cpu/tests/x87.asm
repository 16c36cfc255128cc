; X87.COM: the coprocessor as DOS programs meet it. Each line shows what a
; program learns: the probe of a run-time library, the 287/387 test by
; infinities, single precision with chopping and with rounding, an unmasked
; exception reaching the program's INT 75h handler (IRQ 13) or its INT 2
; handler (the 8087's NMI), and FSAVE/FRSTOR.
        org 100h
%include "dosprog.inc"

start:
        ; The probe: FNINIT, then FNSTSW and FNSTCW over words that a missing
        ; coprocessor leaves as they were.
        fninit
        mov word [word_], 5A5Ah
        fnstsw [word_]
        print_dollar msg_probe
        mov bx, [word_]
        print_hex16 bx
        mov word [word_], 0
        fnstcw [word_]
        print_dollar msg_cw
        mov bx, [word_]
        print_hex16 bx
        print_crlf
        cmp byte [word_ + 1], 03h       ; no coprocessor: stop here
        je have_fpu
        exit 1
have_fpu:

        ; 287 or 387: after FNINIT the 287 closes the line projectively
        ; (one infinity), the 387 affinely (-inf < +inf).
        fninit
        fld1
        fldz
        fdivp st1, st0                  ; +inf (divide by zero, masked)
        fld st0
        fchs                            ; -inf
        fcompp
        fnstsw [word_]
        mov ax, [word_]
        sahf
        mov dx, msg_287
        je .type
        mov dx, msg_387
.type:  mov ah, 09h
        int 21h

        ; Single precision, chopped and rounded: 1/3 and 2/3.
        fninit
        fldcw [cw_chop24]
        fld1
        fidiv word [three]
        fstp tword [buf]
        print_dollar msg_chop
        call show_buf
        fldcw [cw_near24]
        fild word [two]
        fidiv word [three]
        fstp tword [buf]
        print_dollar msg_near
        call show_buf

        ; An unmasked divide by zero: IRQ 13 reaches our INT 75h handler,
        ; or on the 8087 the NMI our INT 2 handler.
        mov ax, 3575h
        int 21h
        mov [old75], bx
        mov [old75 + 2], es
        mov ax, 3502h
        int 21h
        mov [old02], bx
        mov [old02 + 2], es
        mov ax, 2575h
        mov dx, int75
        int 21h
        mov ax, 2502h
        mov dx, int02
        int 21h
        fninit
        fldcw [cw_zero_unmasked]
        sti
        fld1
        fldz
        fdivp st1, st0
        fwait
        nop
        nop
        print_dollar msg_irq
        mov bl, [hits]
        xor bh, bh
        print_hex16 bx
        print_dollar msg_nmi
        mov bl, [nmis]
        xor bh, bh
        print_hex16 bx
        print_dollar msg_sw
        mov bx, [handler_sw]
        print_hex16 bx
        print_crlf
        push ds
        lds dx, [old75]
        mov ax, 2575h
        int 21h
        pop ds
        push ds
        lds dx, [old02]
        mov ax, 2502h
        int 21h
        pop ds

        ; FSAVE, FRSTOR, FSAVE again: the same 94 bytes.
        fninit
        fldpi
        fld1
        fldz
        fldl2t
        fnsave [save1]
        fld1
        frstor [save1]
        fnsave [save2]
        push ds
        pop es                          ; INT 21h 35h left it elsewhere
        mov si, save1
        mov di, save2
        mov cx, 94
        repe cmpsb
        mov dx, msg_same
        je .said
        mov dx, msg_differ
.said:  mov ah, 09h
        int 21h
        mov bx, [save2 + 2]             ; status word: TOP
        print_hex16 bx
        print_dollar msg_tw
        mov bx, [save2 + 4]             ; tag word
        print_hex16 bx
        print_dollar msg_pi
        mov si, save2 + 14 + 30         ; ST(3): pi
        call show
        exit 0

; The extended number at buf (or SI), sign and exponent first.
show_buf:
        mov si, buf
show:   add si, 8
        mov di, 5
.word:  mov bx, [si]
        print_hex16 bx
        mov dl, ' '
        mov ah, 02h
        int 21h
        sub si, 2
        dec di
        jnz .word
        print_crlf
        ret

int75:  push ax
        push ds
        mov ax, cs
        mov ds, ax
        fnstsw [handler_sw]
        fnclex
        inc byte [hits]
        mov al, 20h
        out 0A0h, al
        out 20h, al
        pop ds
        pop ax
        iret

int02:  push ax
        push ds
        mov ax, cs
        mov ds, ax
        fnstsw [handler_sw]
        fnclex
        inc byte [nmis]
        pop ds
        pop ax
        iret

msg_probe:  db 'probe sw $'
msg_cw:     db ' cw $'
msg_287:    db '287', 13, 10, '$'
msg_387:    db '387', 13, 10, '$'
msg_chop:   db 'chop $'
msg_near:   db 'near $'
msg_irq:    db 'int75 $'
msg_nmi:    db ' int2 $'
msg_sw:     db ' sw $'
msg_same:   db 'fsave same sw $'
msg_differ: db 'fsave differs sw $'
msg_tw:     db ' tw $'
msg_pi:     db ' pi $'
cw_chop24:  dw 0C7Fh                    ; single precision, chop, all masked
cw_near24:  dw 007Fh                    ; single precision, nearest
cw_zero_unmasked: dw 037Bh
two:        dw 2
three:      dw 3
hits:       db 0
nmis:       db 0
handler_sw: dw 0
word_:      dw 0
old75:      dd 0
old02:      dd 0
buf:        times 10 db 0
save1:      times 94 db 0
save2:      times 94 db 0
