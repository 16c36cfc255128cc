; The CPU benchmark's workloads as 32-bit protected-mode code on flat
; segments (base 0, limit 4 GiB), with paging off or on (the first 4 MiB
; mapped to themselves). The command tail picks them: L (CPULOOP's ADD/XOR/
; LOOP), S (SIEVE's sieve with string instructions) or B (CPUBENCH's mix),
; then P for paging; e.g. "S P". The program enters protected mode from
; real mode at CPL 0, runs the workload and comes back to end with INT 20h.
; Each runs a tenth or so of the rounds of its 16-bit form: compare rates.
bits 16
org 100h

CODE32 equ 08h
DATA32 equ 10h
CODE16 equ 18h
DATA16 equ 20h

start:
        cli
        mov ax, cs
        mov [real_cs], ax
        movzx ebx, ax
        shl ebx, 4                  ; the program's linear base
        mov [base], ebx
        mov eax, ebx                ; CODE16 and DATA16 at the program's base
        mov [gdt + CODE16 + 2], ax
        mov [gdt + DATA16 + 2], ax
        shr eax, 16
        mov [gdt + CODE16 + 4], al
        mov [gdt + DATA16 + 4], al
        lea eax, [ebx + gdt]
        mov [gdtr + 2], eax
        lea eax, [ebx + pm32]
        mov [entry32], eax
        ; the workload and the paging from the command tail
        mov si, 81h
.tail:  lodsb
        cmp al, 0Dh
        je .tail_done
        and al, 0DFh
        cmp al, 'P'
        jne .not_p
        mov byte [paging], 1
.not_p: cmp al, 'L'
        je .pick
        cmp al, 'S'
        je .pick
        cmp al, 'B'
        jne .tail
.pick:  mov [workload], al
        jmp .tail
.tail_done:
        ; the page directory and the table of 0-4 MiB, 4 KiB-aligned
        lea edi, [ebx + tables + 0FFFh]
        and edi, ~0FFFh
        mov [dir], edi
        lea eax, [edi + 1000h + 7]  ; present, writable, user
        mov esi, edi
        sub esi, ebx                ; as an offset of ours
        mov [si], eax
        xor ecx, ecx
.pte:   mov eax, ecx
        shl eax, 12
        or eax, 7
        mov [esi + 1000h + ecx * 4], eax
        inc ecx
        cmp ecx, 1024
        jb .pte
        lgdt [gdtr]
        mov eax, cr0
        or al, 1
        mov cr0, eax
        jmp dword far [entry32]

bits 32
pm32:
        mov ax, DATA32
        mov ds, ax
        mov es, ax
        mov ss, ax
        ; EBP: the program's linear base, from where this code runs
        call .here
.here:  pop ebp
        sub ebp, .here
        lea esp, [ebp + stack_top]
        cmp byte [ebp + paging], 0
        je .run
        mov eax, [ebp + dir]
        mov cr3, eax
        mov eax, cr0
        or eax, 80000000h
        mov cr0, eax
.run:   mov al, [ebp + workload]
        cmp al, 'S'
        je .sieve
        cmp al, 'B'
        je .bench
        call loop32
        jmp .back
.sieve: call sieve32
        jmp .back
.bench: call bench32
.back:  mov eax, cr0
        and eax, 7FFFFFFFh
        mov cr0, eax
        jmp CODE16:back16

; ADD, XOR and LOOP on registers, 65536 passes a round.
loop32:
        mov edx, 150
        xor eax, eax
        xor ebx, ebx
        xor esi, esi
.round: mov ecx, 65536
.pass:  add eax, ecx
        xor ebx, eax
        add esi, ebx
        loop .pass
        dec edx
        jnz .round
        ret

; The sieve over 32768 byte flags at EBP + flags.
FLAGS equ 32768
sieve32:
        cld
        mov dword [ebp + rounds], 50
.round: lea edi, [ebp + flags]
        mov ecx, FLAGS / 4
        mov eax, 01010101h
        rep stosd
        mov ebx, 2
.next:  lea edi, [ebp + flags + ebx]
        mov ecx, FLAGS
        sub ecx, ebx
        xor al, al
        repe scasb
        je .count
        lea ebx, [edi - 1]
        sub ebx, ebp
        sub ebx, flags              ; a prime
        lea esi, [ebx + ebx]
.strike:
        cmp esi, FLAGS
        jae .struck
        mov byte [ebp + flags + esi], 0
        add esi, ebx
        jmp .strike
.struck:
        inc ebx
        jmp .next
.count: lea esi, [ebp + flags]
        mov ecx, FLAGS
        xor edx, edx
        xor eax, eax
.add:   lodsb
        add edx, eax
        loop .add
        dec dword [ebp + rounds]
        jnz .round
        ret

; CPUBENCH's loop at 32 bits: register arithmetic, memory, strings, calls.
bench32:
        cld
        mov dword [ebp + outer], 200
.outer: mov ecx, 1000
.inner: push ecx
        mov eax, ecx
        mov ebx, 1234h
        add eax, ebx
        xor edx, edx
        shl eax, 1
        adc edx, 0
        sub eax, 77h
        inc ebx
        dec edx
        and eax, 0FFF0h
        or ebx, eax
        cmp eax, ebx
        jb .below
        xchg eax, ebx
.below: lea esi, [ebp + buf]
        mov [esi], eax
        mov [esi + 4], ebx
        add [esi + 8], eax
        mov edi, [esi + 4]
        mov edx, [esp]
        add dword [ebp + count], 1
        adc dword [ebp + count + 4], 0
        lea esi, [ebp + buf]
        lea edi, [ebp + buf2]
        mov ecx, 8
        rep movsd
        lea esi, [ebp + buf]
        lodsd
        stosd
        lea edi, [ebp + buf2]
        mov al, 5
        mov ecx, 4
        repne scasb
        call .twist
        test eax, 1
        jz .even
        jmp short .joined
.even:  inc eax
.joined:
        pop ecx
        loop .inner
        dec dword [ebp + outer]
        jnz .outer
        ret
.twist: push ebx
        mov ebx, eax
        mov cl, 3
        ror ebx, cl
        add eax, ebx
        pop ebx
        ret

bits 16
back16:
        mov ax, DATA16
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov eax, cr0
        and al, 0FEh
        mov cr0, eax
        jmp far [real_entry]
real16:
        mov ax, cs
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov sp, 0FFFEh
        sti
        int 20h

real_entry: dw real16
real_cs: dw 0
entry32: dd 0
        dw CODE32
gdtr:   dw gdt_end - gdt - 1
        dd 0
        align 8
gdt:    dq 0
        dq 00CF9A000000FFFFh        ; CODE32: flat, 32-bit
        dq 00CF92000000FFFFh        ; DATA32: flat
        dq 00009A000000FFFFh        ; CODE16: the program's base, 64 KiB
        dq 000092000000FFFFh        ; DATA16
gdt_end:
base:   dd 0
dir:    dd 0
rounds: dd 0
outer:  dd 0
count:  dd 0, 0
workload: db 'L'
paging: db 0
        align 4
buf:    times 16 dd 0
buf2:   times 16 dd 0
        times 256 dd 0
stack_top:
tables: times 3 * 4096 db 0
flags:
