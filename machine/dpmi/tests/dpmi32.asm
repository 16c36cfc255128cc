; DPMI32 [G]: a 32-bit client in its first, 16-bit code segment (as every
; 32-bit client starts), using the full registers the host takes from it.
; Shows, a line each: 0400h's flags and the B bit of its DS; a flat 4 GiB
; selector's limit (LSL) and a dword written and read 1 MiB up in a 0501h
; block through it; 0300h and 0303h with their structures at a 32-bit
; offset in that block (DOS prints W; a callback ending with IRETD); INT 60h
; to its handler through a 32-bit gate; a divide error and a #GP to its
; exception handlers with the 32-bit frame, resumed past the instruction. Ends with exit code 32.
; With G the #GP has no handler.
%include "dosprog.inc"
bits 16
org 100h

%macro dpmi 1
        mov ax, %1
        int 31h
%endmacro

        keep_paras 200h
        mov [rmseg], cs
        dpmi_enter 1
        push ds
        pop es
        mov [datasel], ds

        dpmi 0400h
        print_word bx
        mov bx, ds
        mov edi, desc
        dpmi 000Bh
        fail_if c
        mov al, [desc + 6]
        and ax, 40h
        print_word ax
        print_crlf

        mov bx, 10h                     ; 1 MiB
        xor cx, cx
        dpmi 0501h
        fail_if c
        mov [block], cx
        mov [block + 2], bx
        mov cx, 1
        dpmi 0000h
        mov [flat], ax
        mov bx, ax
        mov cx, 4092h
        dpmi 0009h
        mov cx, 0FFFFh
        mov dx, 0FFFFh
        dpmi 0008h
        fail_if c
        movzx ebx, word [flat]
        lsl eax, ebx
        print_hex16 ax
        shr eax, 16
        print_word ax
        mov es, [flat]
        mov edi, [block]
        mov dword [es:edi + 0FFFFCh], 12345678h
        mov eax, [es:edi + 0FFFFCh]
        ror eax, 16
        print_hex16 ax
        shr eax, 16
        print_word ax
        print_crlf

        ; 0300h: INT 21h 02h with the structure 64 KiB into the block
        mov edi, [block]
        add edi, 10000h
        mov word [es:edi + 1Ch], 0200h
        mov word [es:edi + 14h], 'W'
        mov dword [es:edi + 2Eh], 0
        mov bl, 21h
        xor cx, cx
        dpmi 0300h
        fail_if c
        ; 0303h: the callback's structure there too; real mode far calls it
        push ds
        push es
        push cs
        pop ds
        mov esi, pm_callback
        dpmi 0303h
        pop es
        pop ds
        fail_if c
        mov [cbaddr], dx
        mov [cbaddr + 2], cx
        add edi, 100h
        mov ax, [rmseg]
        mov [es:edi + 2Ch], ax
        mov word [es:edi + 2Ah], rm_caller
        mov dword [es:edi + 1Ch], 0
        mov dword [es:edi + 2Eh], 0
        xor cx, cx
        xor bx, bx
        dpmi 0301h
        fail_if c
        mov ax, [es:edi + 1Ch]
        print_word ax
        push ds
        pop es
        print_crlf

        mov bl, 60h                     ; INT 60h through a 32-bit gate
        mov cx, cs
        mov edx, pm_int60
        dpmi 0205h
        fail_if c
        dpmi 0204h
        mov eax, edx
        shr eax, 16
        print_word ax                   ; no upper half
        int 60h
        print_word [int60]
        print_crlf

        mov bl, [80h]                   ; G, the tail's last character: no handler
        xor bh, bh
        cmp byte [80h + bx], 'G'
        je .fault
.handler:
        mov bl, 0Dh
        mov cx, cs
        mov edx, pm_gp
        dpmi 0203h
        fail_if c
        mov bl, 0
        mov edx, pm_div
        dpmi 0203h
        fail_if c
        mov ax, 100
        mov bl, 0
        div bl                          ; skipped by its handler
        print_word [divided]
.fault: mov ax, 1234h
        mov ds, ax                      ; #GP(1234h)
        print_word [seen]
        print_word [seen + 2]
        print_crlf
        exit 32

; Real mode: far calls the callback with AX = 7.
rm_caller:
        mov ax, 7
        call far [cs:cbaddr]
        inc ax
        retf

; The callback: DS:ESI on the real-mode stack, ES:EDI on the structure.
pm_callback:
        mov ax, [si]
        mov [es:edi + 2Ah], ax
        mov ax, [si + 2]
        mov [es:edi + 2Ch], ax
        add word [es:edi + 2Eh], 4
        mov ax, [es:edi + 1Ch]
        imul ax, ax, 3
        mov [es:edi + 1Ch], ax
        iretd

pm_int60:
        push ds
        mov ds, [cs:datasel]
        mov word [int60], 6060h
        pop ds
        iretd

; The 32-bit frame at ESP: return EIP, CS, error code, EIP, CS, EFLAGS, ESP,
; SS. The error code seen, the EIP past MOV DS, AX; then the far return a
; 32-bit RETF would make, by a far jump.
pm_div: push ds
        mov ds, [cs:datasel]
        mov word [divided], 0DEh
        add dword [esp + 2 + 12], 2     ; past DIV BL
        jmp return32

pm_gp:  push ds
        push eax
        mov ds, [cs:datasel]
        mov eax, [esp + 6 + 8]
        mov [seen], ax
        mov word [seen + 2], 0D0Dh
        add dword [esp + 6 + 12], 2
        pop eax
return32:                               ; DS pushed above the frame
        push eax
        mov eax, [esp + 6]
        mov [far_ret], ax
        mov eax, [esp + 6 + 4]
        mov [far_ret + 2], ax
        pop eax
        pop ds
        add esp, 8
        jmp far [cs:far_ret]

entry:  dd 0
rmseg:  dw 0
datasel: dw 0
flat:   dw 0
block:  dd 0
cbaddr: dd 0
far_ret: dd 0
int60:  dw 0
divided: dw 0
seen:   dw 0, 0
desc:   times 8 db 0
        align 16
        times 512 db 0
stack_top:
