; XMSDPMI: a DPMI client that keeps its data in extended memory through
; XMS, as DOS extenders do: the control function far called from protected
; mode (0301h) with 32-bit registers in the call structure (88h, 89h of
; more than 64 MB, 8Eh), the block locked and written through a descriptor
; based at its address, then moved to conventional memory (0Bh) and read
; there, and freed. A line per step: the words that came back, in hex.
%include "dosprog.inc"
bits 16
org 100h

%macro dpmi 1
        mov ax, %1
        int 31h
%endmacro

; The real-mode call structure.
rc_edi   equ rc + 00h
rc_esi   equ rc + 04h
rc_ebx   equ rc + 10h
rc_edx   equ rc + 14h
rc_ecx   equ rc + 18h
rc_eax   equ rc + 1Ch
rc_ds    equ rc + 24h
rc_ip    equ rc + 2Ah
rc_cs    equ rc + 2Ch

        keep_paras 200h
        mov [rmseg], cs
        mov ax, 4310h
        int 2Fh
        mov [xms], bx
        mov [xms + 2], es
        mov ax, 1687h
        int 2Fh
        mov [entry], di
        mov [entry + 2], es
        mov ah, 48h
        mov bx, si
        int 21h
        mov es, ax
        xor ax, ax
        call far [entry]
        fail_if c
        push ds
        pop es

        ; 88h: largest and total free KB, the highest byte, BL
        mov word [rc_eax], 8800h
        call xms_call
        print_word [rc_eax + 2]
        print_word [rc_eax]
        print_word [rc_edx + 2]
        print_word [rc_edx]
        print_word [rc_ecx + 2]
        print_word [rc_ecx]
        mov al, [rc_ebx]
        xor ah, ah
        print_word ax
        print_crlf

        ; 89h: 70,000 KB; 8Eh: its size
        mov word [rc_eax], 8900h
        mov word [rc_edx], 1170h
        mov word [rc_edx + 2], 0001h
        call xms_call
        print_word [rc_eax]
        mov ax, [rc_edx]
        mov [handle], ax
        mov word [rc_eax], 8E00h
        mov [rc_edx], ax
        call xms_call
        print_word [rc_eax]
        print_word [rc_edx + 2]
        print_word [rc_edx]
        print_crlf

        ; Locked: written at its address through a descriptor, unlocked,
        ; moved to conventional memory and read there.
        mov word [rc_eax], 0C00h
        mov ax, [handle]
        mov [rc_edx], ax
        call xms_call
        print_word [rc_eax]
        mov cx, 1
        dpmi 0000h
        fail_if c
        mov [sel], ax
        mov bx, ax
        mov cx, [rc_edx]
        mov dx, [rc_ebx]
        dpmi 0007h
        fail_if c
        xor cx, cx
        mov dx, 0FFFFh
        dpmi 0008h
        fail_if c
        push es
        mov es, [sel]
        mov word [es:0], 'OK'
        mov word [es:2], 1234h
        pop es
        mov word [rc_eax], 0D00h
        mov ax, [handle]
        mov [rc_edx], ax
        call xms_call
        print_word [rc_eax]
        mov ax, [handle]
        mov [mv_src], ax
        mov ax, [rmseg]
        mov [mv_dst + 2], ax
        mov [rc_ds], ax
        mov word [rc_esi], mv
        mov word [rc_eax], 0B00h
        call xms_call
        print_word [rc_eax]
        print_word [moved]
        print_word [moved + 2]
        print_crlf

        ; Freed; then the handle is no more.
        mov word [rc_eax], 0A00h
        mov ax, [handle]
        mov [rc_edx], ax
        call xms_call
        print_word [rc_eax]
        mov word [rc_eax], 0A00h
        call xms_call
        print_word [rc_eax]
        mov al, [rc_ebx]
        xor ah, ah
        print_word ax
        print_crlf
        exit 0

; 0301h: a far call of the XMS control function with the structure's registers.
xms_call:
        mov ax, [xms]
        mov [rc_ip], ax
        mov ax, [xms + 2]
        mov [rc_cs], ax
        xor cx, cx
        mov di, rc
        xor bx, bx
        dpmi 0301h
        fail_if c
        ret

xms:    dd 0
entry:  dd 0
rmseg:  dw 0
sel:    dw 0
handle: dw 0
moved:  dw 0, 0
; The move: 4 bytes from offset 0 of the block to `moved`.
mv:     dd 4
mv_src: dw 0
        dd 0
        dw 0
mv_dst: dw moved, 0
rc:     times 32h db 0
        align 16
        times 512 db 0
stack_top:
