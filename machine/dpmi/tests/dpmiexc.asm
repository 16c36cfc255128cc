; DPMIEXC: a 16-bit client's exception handlers. A divide error and a #GP
; reach them with the 0.9 frame and resume past the faulting instruction; a
; long loop then takes timer ticks in protected mode (IRQ 0 at vector 08h
; is no double fault).
%include "dosprog.inc"
bits 16
org 100h

        keep_paras 100h
        dpmi_enter 0
        push ds
        pop es
        mov bl, 0                       ; handlers for 00h and 0Dh
        mov cx, cs
        mov dx, divide
        mov ax, 0203h
        int 31h
        mov bl, 0Dh
        mov dx, protection
        mov ax, 0203h
        int 31h
        mov ax, 0202h
        int 31h
        mov ax, cx
        and ax, 7
        print_word ax                   ; our selector comes back
        mov ax, 100
        mov bl, 0
        div bl                          ; a fault: its handler skips it
        print_word [seen]
        print_word [seen + 2]
        mov ax, 1234h
        mov ds, ax                      ; #GP(1234h)
        print_word [seen]
        print_word [seen + 2]
        xor ax, ax
        int 1Ah
        mov [ticks], dx
        mov dx, 200                     ; long enough for timer ticks in protected mode
.spin:  loop .spin
        dec dx
        jnz .spin
        xor ax, ax
        int 1Ah
        cmp dx, [ticks]
        fail_if e
        print_crlf
        exit 7

; The 16-bit frame: [bp+6] error code, [bp+8] IP, [bp+10] CS, [bp+12] FLAGS.
divide: push bp
        mov bp, sp
        push ax
        mov word [seen], 0DEh
        mov ax, [ss:bp + 10]
        and ax, 7
        mov [seen + 2], ax
        pop ax
        add word [ss:bp + 8], 2         ; past DIV BL
        pop bp
        retf
protection:
        push bp
        mov bp, sp
        push ax
        mov ax, [ss:bp + 6]
        mov [seen], ax
        mov ax, [ss:bp + 10]
        and ax, 7
        mov [seen + 2], ax
        pop ax
        add word [ss:bp + 8], 2         ; past MOV DS, AX
        pop bp
        retf

entry:  dd 0
seen:   dw 0, 0
ticks:  dw 0
        align 16
        times 256 db 0
stack_top:
