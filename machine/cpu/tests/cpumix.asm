; A second CPU-bound workload, of another mix than CPUBENCH: string
; instructions over buffers, far calls (direct and through a pointer in
; memory) into another code segment, and a loop that rewrites its own
; immediate operands on every pass. Ends with INT 20h, AX holding a checksum.
bits 16
org 100h

ROUNDS equ 20000

start:
        mov ax, cs
        mov ds, ax
        mov es, ax
        cld
        ; the far routine: a copy of `far_sum` in a segment of its own
        add ax, 1000h
        mov [far_ptr+2], ax
        mov es, ax
        mov si, far_sum
        xor di, di
        mov cx, far_sum_end - far_sum
        rep movsb
        mov ax, cs
        mov es, ax
        ; a far call's target patched into the direct form below
        mov ax, [far_ptr+2]
        mov [round.direct_call+3], ax
        mov word [rounds], ROUNDS
        xor bp, bp                  ; the checksum

round:
        ; strings: fill, copy, compare, translate
        mov di, buf_a
        mov ax, [rounds]
        mov cx, 128
        rep stosw
        mov si, buf_a
        mov di, buf_b
        mov cx, 128
        rep movsw
        mov si, buf_a
        mov di, buf_b
        mov cx, 256
        repe cmpsb
        add bp, cx
        mov si, buf_a
        mov di, buf_c
        mov bx, table
        mov cx, 64
.xlat:
        lodsb
        xlatb
        stosb
        loop .xlat
        mov di, buf_c
        mov al, [table+3]
        mov cx, 64
        repne scasb
        add bp, cx

        ; far calls
        mov cx, 32
.calls:
        mov ax, cx
.direct_call:
        call 0:0                    ; segment and offset patched at start
        add bp, ax
        mov ax, cx
        call far [far_ptr]
        xor bp, ax
        loop .calls

        ; a loop that patches its own immediates
        mov cx, 64
        mov dx, 1
.patch:
        mov [cs:.imm+1], dl         ; the immediate of the ADD below
        inc dx
        mov [cs:.sub+2], dl         ; the immediate of the SUB below
.imm:   add al, 0
.sub:   sub bp, byte 0
        add bp, ax
        loop .patch

        dec word [rounds]
        jnz round
        mov ax, bp
        int 20h

; AX = AX * 3 + the far segment's low byte, through a few stack words.
far_sum:
        push bx
        push cx
        mov bx, ax
        shl ax, 1
        add ax, bx
        mov cx, cs
        add al, cl
        adc ah, 0
        pop cx
        pop bx
        retf
far_sum_end:

rounds:   dw 0
far_ptr:  dw 0, 0
table:
%assign i 0
%rep 256
        db (i * 7 + 3) & 0FFh
%assign i i + 1
%endrep
buf_a:    times 256 db 0
buf_b:    times 256 db 0
buf_c:    times 64 db 0
