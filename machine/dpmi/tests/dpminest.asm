; DPMINEST [d]: a 16-bit client at depth d (1 when not given) that holds a
; block of extended memory and a descriptor over it with its depth written
; there, runs itself one level deeper through 0300h INT 21h 4B00h until depth
; 3, and then shows its depth, the child's exit code (4Dh) and the word in
; its block as it finds them after the child's end. Exits with 10 * d plus
; the child's code (3 at depth 3).
%include "dosprog.inc"
bits 16
org 100h

%macro dpmi 1
        mov ax, %1
        int 31h
%endmacro

rc_ebx  equ rc + 10h
rc_edx  equ rc + 14h
rc_eax  equ rc + 1Ch
rc_flags equ rc + 20h
rc_es   equ rc + 22h
rc_ds   equ rc + 24h

        keep_paras 100h
        mov [rmseg], cs
        mov bl, [80h]                   ; the depth: the tail's last character
        xor bh, bh
        mov al, [80h + bx]
        sub al, '1'
        cmp al, 2
        ja .depth
        inc ax
        mov [depth], al
.depth: dpmi_enter 0
        push ds
        pop es

        mov bx, 1                       ; 64 KiB, a selector over it, the depth in it
        xor cx, cx
        dpmi 0501h
        fail_if c
        push bx
        push cx
        mov cx, 1
        dpmi 0000h
        fail_if c
        mov [sel], ax
        mov bx, ax
        pop dx
        pop cx
        dpmi 0007h
        fail_if c
        xor cx, cx
        mov dx, 0FFFFh
        dpmi 0008h
        push ds
        mov al, [depth]
        xor ah, ah
        mov ds, [sel]
        mov [0FFFEh], ax
        pop ds

        mov al, 3                       ; at the bottom: exit code 3
        cmp byte [depth], 3
        jae .show
        mov al, [depth]                 ; the child: DPMINEST.COM d+1
        add al, '1'
        mov [tail + 2], al
        call clear_rc
        mov ax, [rmseg]
        mov [rc_ds], ax
        mov [rc_es], ax
        mov [block + 4], ax
        mov [block + 8], ax
        mov [block + 12], ax
        mov word [rc_eax], 4B00h
        mov word [rc_edx], name
        mov word [rc_ebx], block
        call dos
        test word [rc_flags], 1
        fail_if nz
        call clear_rc
        mov word [rc_eax], 4D00h
        call dos
        mov al, [rc_eax]
.show:  mov [code], al
        mov ah, [depth]                 ; depth and the child's code
        print_word ax
        push ds
        mov ds, [sel]
        mov ax, [0FFFEh]
        pop ds
        print_word ax
        print_crlf
        mov al, [depth]
        mov bl, 10
        mul bl
        add al, [code]
        exit al

; INT 21h in real mode with the structure at rc.
dos:    mov bl, 21h
        xor bh, bh
        xor cx, cx
        mov di, rc
        dpmi 0300h
        fail_if c
        ret

clear_rc:
        mov di, rc
        mov cx, 19h
        xor ax, ax
        cld
        rep stosw
        ret

entry:  dd 0
rmseg:  dw 0
sel:    dw 0
depth:  db 1
code:   db 0
name:   db "DPMINEST.COM", 0
tail:   db 2, " 0", 13
block:  dw 0, tail, 0, fcb, 0, fcb, 0
fcb:    times 16 db 0
rc:     times 32h db 0
        align 16
        times 256 db 0
stack_top:
