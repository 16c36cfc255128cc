; DPMIREAD [P]: reads BIG.DAT to its end in 4 KiB blocks with INT 21h 3Fh,
; 16 times over, and shows the KiB read. With P it does so as a DPMI client
; (32-bit where the host takes one), each read a 0300h call into a DOS buffer
; from 0100h; else from real mode.
%include "dosprog.inc"
bits 16
org 100h

%macro dpmi 1
        mov ax, %1
        int 31h
%endmacro

rc_ebx  equ rc + 10h
rc_edx  equ rc + 14h
rc_ecx  equ rc + 18h
rc_eax  equ rc + 1Ch
rc_flags equ rc + 20h
rc_ds   equ rc + 24h

        keep_paras 200h
        mov [rmseg], cs
        mov bl, [80h]                   ; P: the tail's last character
        xor bh, bh
        cmp byte [80h + bx], 'P'
        je client
        jmp real
client:

        mov ax, 1687h
        int 2Fh
        and bx, 1
        mov [wide], bx
        mov [entry], di
        mov [entry + 2], es
        mov ah, 48h
        mov bx, si
        int 21h
        fail_if c
        mov es, ax
        mov ax, [wide]
        call far [entry]
        fail_if c
        cmp word [wide], 0
        je .narrow
        xor edi, edi                    ; EDI's upper half stays 0 for ES:EDI
.narrow:
        push ds
        pop es
        mov bx, 100h                    ; the 4 KiB transfer buffer
        dpmi 0100h
        fail_if c
        mov [buffer], ax
.open:  mov word [rc_eax], 3D00h
        mov ax, [rmseg]
        mov [rc_ds], ax
        mov word [rc_edx], name
        call dos
        mov ax, [rc_eax]
        mov [rc_ebx], ax
.read:  mov word [rc_eax], 3F00h
        mov word [rc_ecx], 1000h
        mov ax, [buffer]
        mov [rc_ds], ax
        mov word [rc_edx], 0
        call dos
        mov ax, [rc_eax]
        test ax, ax
        jz .close
        add [bytes], ax
        adc word [bytes + 2], 0
        jmp .read
.close: mov word [rc_eax], 3E00h
        call dos
        dec byte [passes]
        jnz .open
        jmp show

real:   mov ax, 3D00h
        mov dx, name
        int 21h
        fail_if c
        mov bx, ax
.read:  mov ah, 3Fh
        mov cx, 1000h
        mov dx, rbuf
        int 21h
        fail_if c
        test ax, ax
        jz .close
        add [bytes], ax
        adc word [bytes + 2], 0
        jmp .read
.close: mov ah, 3Eh
        int 21h
        dec byte [passes]
        jnz real

show:   mov ax, [bytes]                 ; KiB: bytes / 1024
        mov dx, [bytes + 2]
        mov cx, 10
.shift: shr dx, 1
        rcr ax, 1
        loop .shift
        print_word dx
        print_word ax
        print_crlf
        exit 0

; INT 21h in real mode with the structure at rc; fails on CF.
dos:    mov bl, 21h
        xor bh, bh
        xor cx, cx
        mov di, rc
        dpmi 0300h
        fail_if c
        test word [rc_flags], 1
        fail_if nz
        ret

entry:  dd 0
rmseg:  dw 0
buffer: dw 0
wide:   dw 0
bytes:  dd 0
passes: db 16
name:   db "BIG.DAT", 0
rc:     times 32h db 0
        align 16
        times 256 db 0
stack_top:
rbuf:
