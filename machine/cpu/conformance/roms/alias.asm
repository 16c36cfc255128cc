; The ROM at the top of the address bus: reset starts at F000:FFF0 with CS
; based there (FFFF0000h on the 386 and later, FF0000h on the 286); a near
; jump stays there, a far jump reloads CS at F0000h. A data segment over the
; top reads what F000h shows and takes no write. Prints "PASS alias" or
; "FAIL n" (the check that failed).
        cpu 386
        bits 16
        section .text start=0
%macro say 1-*
%rep %0
        mov al, %1
        out 0E9h, al
%rotate 1
%endrep
%endmacro
; FAIL n unless ZF: n names the check. (No near Jcc: the 286 runs this too.)
%macro check 1
        mov dl, %1
        je %%ok
        jmp fail
%%ok:
%endmacro

top:    cmp byte [cs:marker], 5Ah       ; data through CS at the alias
        check '1'
        jmp 0F000h:low
low:    mov ax, cs
        cmp ax, 0F000h
        check '2'
        xor ax, ax
        mov ss, ax
        mov sp, 1000h
        lgdt [cs:gdtr]
; The 286 keeps FLAGS bits 12-15 clear in real mode.
        pushf
        pop ax
        or ax, 7000h
        push ax
        popf
        pushf
        pop ax
        test ax, 7000h
        jnz i386
        jmp i286
i386:
        push 0002h
        popf
        mov ecx, [cs:0FFF0h]
        mov edi, [cs:0]
        mov eax, cr0
        or al, 1
        mov cr0, eax
        mov ax, 10h
        mov ds, ax
        cmp [dword 0FFFFFFF0h], ecx
        check '3'
        cmp [dword 0FFFF0000h], edi
        check '4'
        mov byte [dword 0FFFFFFF0h], 0
        cmp [dword 0FFFFFFF0h], ecx
        check '5'
; A base protected mode leaves beyond the first 1 MiB + 64 KiB serves real mode.
        mov ax, 18h
        mov es, ax
        mov byte [es:0], 77h
        mov eax, cr0
        and al, 0FEh
        mov cr0, eax
        cmp byte [es:0], 77h
        check '6'
        jmp pass

i286:   mov cx, [cs:0FFF0h]
        mov di, [cs:0]
        smsw ax
        or al, 1
        lmsw ax
        mov ax, 8
        mov ds, ax
        cmp [0FFF0h], cx
        check '3'
        cmp [0], di
        check '4'
        mov byte [0FFF0h], 0
        cmp [0FFF0h], cx
        check '5'

pass:   say 'P', 'A', 'S', 'S', ' ', 'a', 'l', 'i', 'a', 's', 10
        cli
        hlt
fail:   say 'F', 'A', 'I', 'L', ' ', dl, 10
        cli
        hlt

marker: db 5Ah
        align 8
gdt:    dq 0
        dw 0FFFFh, 0, 9200h | 0FFh, 0             ; 08h: data at FF0000h, 64 KiB
        dw 0FFFFh, 0, 9200h, 00CFh                ; 10h: data at 0, 4 GiB
        dw 0FFFFh, 0, 9200h | 15h, 0              ; 18h: data at 150000h, 64 KiB
gdtr:   dw 1Fh
        dd 0F0000h + gdt

        section .reset start=0FFF0h
        jmp near top
        times 16 - ($ - $$) db 0
