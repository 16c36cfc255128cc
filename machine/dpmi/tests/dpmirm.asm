; DPMIRM: a 16-bit client and real mode, a line per area: a far call to a
; real-mode procedure with stack words (0301h); a real-mode callback (0303h)
; that real mode far calls, then freed; INT 23h routed to the client's
; handler (through 0300h and from Ctrl-C read by DOS) and INT 1Ch from the
; timer; raw mode switches (0305h/0306h) to real mode and back; physical
; mapping of the VGA window (0800h/0801h) and paging advice (0702h/0703h);
; coprocessor emulation (0E01h) sending an ESC to the #NM handler.
; Reads one line of standard input (a Ctrl-C, then "x"). With A as the
; tail's last character its INT 23h handler asks DOS to end it at the Ctrl-C.
%include "dosprog.inc"
bits 16
org 100h

%macro dpmi 1
        mov ax, %1
        int 31h
%endmacro

; The real-mode call structure.
rc_edi  equ rc + 00h
rc_eax  equ rc + 1Ch
rc_flags equ rc + 20h
rc_ip   equ rc + 2Ah
rc_cs   equ rc + 2Ch

        keep_paras 200h
        mov [rmseg], cs
        dpmi_enter 0
        push ds
        pop es
        mov [datasel], ds
        mov bl, [80h]
        xor bh, bh
        cmp byte [80h + bx], 'A'
        jne .go_on
        mov byte [abort], 1
.go_on:

        ; 0301h: 5 + 11h + 300h, CF set by the procedure
        call clear_rc
        mov ax, [rmseg]
        mov [rc_cs], ax
        mov word [rc_ip], rm_sum
        mov word [rc_eax], 5
        push word 0300h
        push word 0011h
        mov cx, 2
        mov di, rc
        xor bx, bx
        dpmi 0301h
        add sp, 4
        fail_if c
        print_word [rc_eax]
        mov ax, [rc_flags]
        and ax, 1
        print_word ax
        print_crlf

        ; 0303h: real mode far calls the callback with AX = 7, which
        ; triples it; real mode adds 1
        push ds
        push cs
        pop ds
        mov si, pm_callback
        mov di, cbrc
        dpmi 0303h
        pop ds
        fail_if c
        mov [cbaddr], dx
        mov [cbaddr + 2], cx
        call clear_rc
        mov ax, [rmseg]
        mov [rc_cs], ax
        mov word [rc_ip], rm_caller
        xor cx, cx
        mov di, rc
        xor bx, bx
        dpmi 0301h
        fail_if c
        print_word [rc_eax]
        print_word [callbacks]
        mov cx, [cbaddr + 2]
        mov dx, [cbaddr]
        dpmi 0304h
        fail_if c
        dpmi 0304h                      ; not twice
        print_word ax
        print_crlf

        ; INT 23h to the client's handler: simulated, then Ctrl-C read by DOS
        mov bl, 23h
        mov cx, cs
        mov dx, pm_int23
        dpmi 0205h
        fail_if c
        call clear_rc
        mov word [rc_eax], 1234h
        mov bl, 23h
        xor cx, cx
        mov di, rc
        dpmi 0300h
        print_word [rc_eax]
        mov ah, 01h                     ; ^C, then x
        int 21h
        print_word [breaks]
        print_hex8 al
        print_crlf
        ; INT 1Ch from the timer, chained to the host's default handler
        mov bl, 1Ch
        dpmi 0204h
        mov [old1c], dx
        mov [old1c + 2], cx
        mov cx, cs
        mov dx, pm_int1c
        dpmi 0205h
        mov dx, 1000
        xor cx, cx
.spin:  cmp word [ticks], 2
        jae .ticked
        loop .spin
        dec dx
        jnz .spin
        jmp dosprog_fail
.ticked:
        mov bl, 1Ch
        mov cx, [old1c + 2]
        mov dx, [old1c]
        dpmi 0205h
        print_word 1C1Ch
        print_crlf

        ; raw switches: to real mode, a DOS call there, and back
        dpmi 0305h
        print_word ax
        dpmi 0306h
        mov [to_pm], cx
        mov [to_pm + 2], bx
        mov [to_rm], di
        mov [to_rm + 2], si
        mov [pm_cs], cs
        mov [pm_ss], ss
        mov ax, [rmseg]
        mov cx, ax
        mov dx, ax
        mov bx, sp
        mov si, ax
        mov di, in_real
        jmp far [to_rm]
in_real:
        mov ax, 1686h                   ; real mode: nobody answers
        int 2Fh
        print_word ax
        mov ax, [datasel]
        mov cx, ax
        mov dx, [pm_ss]
        mov bx, sp
        mov si, [pm_cs]
        mov di, in_pm
        jmp far [to_pm]
in_pm:  mov ax, 1686h
        int 2Fh
        print_word ax
        mov ax, cs
        and ax, 7
        print_word ax
        print_crlf

        ; 0800h: the VGA window, seen as A000h's; 0801h; paging advice
        mov bx, 000Ah
        xor cx, cx
        mov si, 1
        xor di, di
        dpmi 0800h
        fail_if c
        print_word bx
        print_word cx
        push cx
        push bx
        mov cx, 1
        dpmi 0000h
        mov [sel], ax
        mov bx, ax
        pop cx
        pop dx
        ; CX:DX = the linear address
        push cx
        push dx
        dpmi 0007h
        xor cx, cx
        mov dx, 0FFFFh
        dpmi 0008h
        push es
        mov es, [sel]
        mov word [es:1230h], 5A5Ah
        pop es
        mov bx, 0A000h
        dpmi 0002h
        push es
        mov es, ax
        mov ax, [es:1230h]
        pop es
        print_word ax
        pop cx
        pop bx
        dpmi 0801h
        fail_if c
        dpmi 0801h                      ; not twice
        print_word ax
        mov bx, 0010h
        xor cx, cx
        mov si, 1
        xor di, di
        dpmi 0702h
        fail_if c
        dpmi 0703h
        fail_if c
        xor si, si
        dpmi 0702h                      ; nothing to advise on
        print_word ax
        print_crlf

        ; 0E01h: the client emulates; FNINIT raises #NM to its handler
        mov bl, 7
        mov cx, cs
        mov dx, pm_nm
        dpmi 0203h
        mov bx, 2
        dpmi 0E01h
        fail_if c
        dpmi 0E00h
        and ax, 3
        print_word ax
        fninit
        print_word [nm_seen]
        xor bx, bx
        dpmi 0E01h
        dpmi 0E00h
        and ax, 3
        print_word ax
        mov bx, 4
        dpmi 0E01h                      ; no such bit
        print_word ax
        print_crlf
        exit 0

clear_rc:
        push di
        push cx
        push ax
        mov di, rc
        mov cx, 19h
        xor ax, ax
        cld
        rep stosw
        pop ax
        pop cx
        pop di
        ret

; Real mode, far called with two words above the return address.
rm_sum: push bp
        mov bp, sp
        add ax, [bp + 6]
        add ax, [bp + 8]
        pop bp
        stc
        retf

; Real mode: far calls the callback with AX = 7.
rm_caller:
        mov ax, 7
        call far [cs:cbaddr]
        inc ax
        retf

; The callback: DS:SI on the real-mode stack, ES:DI on the structure.
pm_callback:
        mov ax, [si]                    ; the far return: CS:IP and SP past it
        mov [es:di + 2Ah], ax
        mov ax, [si + 2]
        mov [es:di + 2Ch], ax
        add word [es:di + 2Eh], 4
        mov ax, [es:di + 1Ch]
        mov bx, ax
        add ax, ax
        add ax, bx
        mov [es:di + 1Ch], ax
        mov ds, [cs:datasel]
        inc word [callbacks]
        iret

pm_int23:
        push ds
        mov ds, [cs:datasel]
        inc word [breaks]
        cmp byte [abort], 0
        pop ds
        jne .abort
        inc ax
        clc
        iret
.abort: stc                             ; CF set: DOS ends the program
        retf 2

pm_int1c:
        push ds
        mov ds, [cs:datasel]
        inc word [ticks]
        pop ds
        jmp far [cs:old1c]

; #NM: the frame's IP past the two-byte FNINIT.
pm_nm:  push bp
        mov bp, sp
        add word [ss:bp + 8], 2
        push ds
        mov ds, [cs:datasel]
        inc word [nm_seen]
        pop ds
        pop bp
        retf

entry:  dd 0
rmseg:  dw 0
datasel: dw 0
cbaddr: dd 0
old1c:  dd 0
to_pm:  dd 0
to_rm:  dd 0
pm_cs:  dw 0
pm_ss:  dw 0
sel:    dw 0
callbacks: dw 0
breaks: dw 0
abort:  db 0
ticks:  dw 0
nm_seen: dw 0
rc:     times 32h db 0
cbrc:   times 32h db 0
        align 16
        times 512 db 0
stack_top:
