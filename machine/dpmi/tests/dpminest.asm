; DPMINEST [W][d]: a 16-bit client at depth d (1 when not given) that holds a
; block of extended memory and a descriptor over it with its depth written
; there, runs itself one level deeper through 0300h INT 21h 4B00h until depth
; 3, and then shows its depth, the child's exit code (4Dh) and the word in
; its block as it finds them after the child's end. Exits with 10 * d plus
; the child's code (3 at depth 3). With W each is a 32-bit client with a
; MiB's block and limit, and also shows the word at the MiB's end (W, the
; depth) and its EBP's upper half (5A0d) as it finds them after the child.
; 0500h's largest block is the same before and after the child.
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
.depth: cmp byte [81h], 'W'             ; W first (after a blank or not): a 32-bit
        je .wide                        ; client, its children too
        cmp byte [82h], 'W'
        jne .narrow
.wide:  mov byte [wide], 1
        mov byte [tail + 2], 'W'
        mov word [size_hi], 10h
        mov word [limit_hi], 0Fh
.narrow:
        dpmi_enter [wide]
        push ds
        pop es
        cmp byte [wide], 0
        je .block
        xor edi, edi                    ; the host takes EDI whole
        movzx ebp, byte [depth]         ; EBP's upper half: 5A0d
        add bp, 5A00h
        shl ebp, 16

.block: mov bx, [size_hi]               ; 64 KiB (1 MiB), a selector over it, the depth in it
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
        mov cx, [limit_hi]
        mov dx, 0FFFFh
        dpmi 0008h
        fail_if c
        push ds
        mov al, [depth]
        xor ah, ah
        mov ds, [sel]
        mov [0FFFEh], ax
        cmp byte [cs:wide], 0           ; and 'W' and the depth at the MiB's end
        je .marked
        mov ah, 'W'
        mov [dword 0FFFFEh], ax
.marked:
        pop ds

        mov al, 3                       ; at the bottom: exit code 3
        cmp byte [depth], 3
        jae .show
        mov al, [depth]                 ; the child: DPMINEST.COM d+1
        add al, '1'
        mov [tail + 3], al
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
        call largest
        push word [info + 2]
        push word [info]
        call dos
        test word [rc_flags], 1
        fail_if nz
        call largest                    ; the child's memory gone, ours kept
        pop ax
        cmp ax, [info]
        fail_if ne
        pop ax
        cmp ax, [info + 2]
        fail_if ne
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
        mov bx, ax
        cmp byte [cs:wide], 0
        je .shown
        mov bx, [dword 0FFFFEh]
.shown: pop ds
        print_word ax
        cmp byte [wide], 0
        je .line
        print_word bx
        shr ebp, 16
        print_word bp
.line:  print_crlf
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

; 0500h's largest free block into info.
largest:
        mov di, info
        dpmi 0500h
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
wide:   dw 0
size_hi: dw 1
limit_hi: dw 0
code:   db 0
name:   db "DPMINEST.COM", 0
tail:   db 3, " -0", 13
block:  dw 0, tail, 0, fcb, 0, fcb, 0
fcb:    times 16 db 0
rc:     times 32h db 0
info:   times 30h db 0
        align 16
        times 256 db 0
stack_top:
