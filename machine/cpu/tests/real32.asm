; The 386 in real mode: 32-bit registers through 66h, 32-bit addressing with
; SIB through 67h, FS and GS, and the 0Fh map of the 386, as Intel's 386
; manual describes them. No exception is raised (faults32 holds those).
%include "cputest.inc"
        test_begin "real32"
        mov ds, [cs:scratch_seg]
        mov es, [cs:scratch_seg]

        step "32-bit registers: high halves kept by 16-bit writes"
        mov eax, 12345678h
        mov ax, 0BEEFh
        expect32 eax, 1234BEEFh
        mov al, 0
        expect32 eax, 1234BE00h
        mov edx, 0FFFFFFFFh
        add edx, 2
        expect32 edx, 1
        expect_flags CF|ZF|SF|OF, CF
        mov ecx, 7FFFFFFFh
        inc ecx
        expect32 ecx, 80000000h
        expect_flags ZF|SF|OF, SF|OF

        step "MOV, XCHG and the stack at 32 bits"
        mov esi, 11111111h
        mov edi, 22222222h
        xchg esi, edi
        expect32 esi, 22222222h
        expect32 edi, 11111111h
        mov bp, sp
        push dword 0CAFEF00Dh
        mov cx, bp
        sub cx, sp
        expect cx, 4
        pop ebx
        expect32 ebx, 0CAFEF00Dh
        mov cx, sp
        expect cx, bp

        step "PUSHAD and POPAD: the stack image and ESP"
        mov eax, 0A0A0A0A0h
        mov ecx, 0C1C1C1C1h
        mov edx, 0D2D2D2D2h
        mov ebx, 0B3B3B3B3h
        mov ebp, 0B5B5B5B5h
        mov esi, 05E5E5E5Eh
        mov edi, 0D7D7D7D7h
        movzx esp, sp
        mov [scratch + 100h], esp
        pushad
        movzx ebx, sp
        expect32 [ss:ebx + 28], 0A0A0A0A0h      ; EAX first, at the top
        expect32 [ss:ebx + 24], 0C1C1C1C1h
        expect32 [ss:ebx + 20], 0D2D2D2D2h
        expect32 [ss:ebx + 16], 0B3B3B3B3h
        mov edx, [scratch + 100h]
        expect32 [ss:ebx + 12], edx             ; ESP before PUSHAD
        expect32 [ss:ebx + 8], 0B5B5B5B5h
        expect32 [ss:ebx + 4], 05E5E5E5Eh
        expect32 [ss:ebx], 0D7D7D7D7h
        mov dword [ss:ebx + 12], 0              ; POPAD skips the saved ESP
        mov dword [ss:ebx + 28], 0EEEEEEEEh
        popad
        expect32 eax, 0EEEEEEEEh
        expect32 ebx, 0B3B3B3B3h
        expect32 edi, 0D7D7D7D7h
        movzx ecx, sp
        expect32 ecx, [scratch + 100h]

        step "32-bit addressing: base, index scaled by 1/2/4/8, displacement"
        mov dword [scratch + 40h], 0
        mov ebx, scratch
        mov esi, 4
        mov dword [ebx + esi * 4 + 30h], 44332211h
        expect32 [scratch + 40h], 44332211h
        mov edi, 10h
        expect8 [ebx + edi * 2 + 20h], 11h
        expect8 [ebx + esi * 8 + 23h], 44h
        xor eax, eax
        mov al, [ebx + 41h]
        expect32 eax, 22h
        lea ecx, [ebx + esi * 8 + 12345678h]
        mov edx, ebx
        add edx, 12345698h
        expect32 ecx, edx
        lea edx, [esi * 2 + 5]                  ; no base: a 32-bit displacement
        expect32 edx, 13
        lea eax, [esp + 8]                      ; ESP as a base (SIB)
        movzx ecx, sp
        add ecx, 8
        expect32 eax, ecx

        step "FS and GS: loads and overrides"
        mov ax, ds
        mov fs, ax
        mov gs, ax
        mov byte [scratch + 50h], 5Ah
        expect8 [fs:scratch + 50h], 5Ah
        mov word [gs:scratch + 52h], 1234h
        expect [scratch + 52h], 1234h
        mov word [scratch + 60h], scratch + 50h
        mov ax, ds
        mov [scratch + 62h], ax
        xor ax, ax
        mov fs, ax
        lfs si, [scratch + 60h]
        expect8 [fs:si], 5Ah
        lgs di, [scratch + 60h]
        mov ax, gs
        expect ax, [scratch + 62h]
        expect di, scratch + 50h

        step "LSS loads SS:SP at once"
        mov ax, sp
        sub ax, 10h
        mov [scratch + 70h], ax
        mov ax, ss
        mov [scratch + 72h], ax
        lss sp, [scratch + 70h]
        mov cx, sp
        expect cx, [scratch + 70h]
        add sp, 10h

        step "MOVZX and MOVSX"
        mov byte [scratch + 80h], 80h
        mov word [scratch + 82h], 8001h
        movzx eax, byte [scratch + 80h]
        expect32 eax, 80h
        movsx eax, byte [scratch + 80h]
        expect32 eax, 0FFFFFF80h
        movsx ecx, word [scratch + 82h]
        expect32 ecx, 0FFFF8001h
        movzx ecx, word [scratch + 82h]
        expect32 ecx, 8001h
        mov bl, 0FEh
        movsx dx, bl
        expect dx, 0FFFEh
        movzx dx, bl
        expect dx, 0FEh

        step "CWDE, CDQ and 32-bit MUL, IMUL, DIV"
        mov ax, 8000h
        cwde
        expect32 eax, 0FFFF8000h
        cdq
        expect32 edx, 0FFFFFFFFh
        mov eax, 10000h
        mov ecx, 10001h
        mul ecx
        expect32 eax, 10000h
        expect32 edx, 1
        expect_flags CF|OF, CF|OF
        mov ebx, -3
        imul ebx, ebx, 7
        expect32 ebx, -21
        mov ecx, 100000h
        mov edx, 3
        imul edx, ecx
        expect32 edx, 300000h
        expect_flags CF|OF, 0
        mov edx, 1
        mov eax, 2
        mov ecx, 10h
        div ecx                                 ; 1_00000002h / 16
        expect32 eax, 10000000h
        expect32 edx, 2

        step "SETcc"
        stc
        setc al
        expect8 al, 1
        setnc al
        expect8 al, 0
        mov ecx, 5
        cmp ecx, 7
        setl bl
        setg bh
        expect bx, 0001h
        setbe byte [scratch + 90h]
        expect8 [scratch + 90h], 1

        step "BT, BTS, BTR, BTC on registers and bit strings"
        mov eax, 00000010h
        bt eax, 4
        expect_flags CF, CF
        bts eax, 31
        expect32 eax, 80000010h
        expect_flags CF, 0
        btr eax, 4
        expect32 eax, 80000000h
        expect_flags CF, CF
        btc eax, 0
        expect32 eax, 80000001h
        mov dword [scratch + 0A0h], 0
        mov dword [scratch + 0A4h], 0
        mov ecx, 35                             ; bit 3 of the next dword
        bts dword [scratch + 0A0h], ecx
        expect32 [scratch + 0A4h], 8
        mov cx, 33                              ; 16 bits: bit 1 of the word 2 words on
        bts word [scratch + 0A0h], cx
        expect32 [scratch + 0A4h], 0Ah
        bt dword [scratch + 0A0h], 35
        expect_flags CF, 0                      ; an immediate is taken modulo 32: bit 3
        bt dword [scratch + 0A4h], 35
        expect_flags CF, CF

        step "BSF and BSR"
        mov ecx, 00F00000h
        bsf eax, ecx
        expect32 eax, 20
        expect_flags ZF, 0
        bsr eax, ecx
        expect32 eax, 23
        mov dx, 8001h
        bsr ax, dx
        expect ax, 15
        xor ecx, ecx
        bsf eax, ecx
        expect_flags ZF, ZF

        step "SHLD and SHRD"
        mov eax, 12345678h
        mov edx, 9ABCDEF0h
        shld eax, edx, 8
        expect32 eax, 3456789Ah
        mov eax, 12345678h
        mov cl, 12
        shrd eax, edx, cl
        expect32 eax, 0EF012345h
        mov ax, 8001h
        mov bx, 0FFFFh
        shld ax, bx, 1
        expect ax, 0003h
        expect_flags CF, CF

        step "Jcc, JMP and CALL near with 16-bit displacements"
        xor ax, ax
        jz near .far1
        fail "JZ near not taken"
.far1:  times 200h nop
        pass
        stc
        jnc near .bad
        jmp near .far2
.bad:   fail "JNC near taken"
.far2:

        step "JECXZ and LOOP with ECX"
        mov ecx, 10000h                         ; CX is zero, ECX is not
        a32 jecxz .bad2
        pass
        jmp .jecxz2
.bad2:  fail "JECXZ looked at CX"
.jecxz2:
        xor ecx, ecx
        a32 jecxz .ok3
        fail "JECXZ with ECX zero"
.ok3:   mov ecx, 10002h
        xor ax, ax
.loop:  inc ax
        a32 loop .loop                          ; counts ECX down: 65538 turns
        expect32 ecx, 0
        expect ax, 2

        step "String instructions with ESI, EDI and ECX"
        mov esi, scratch + 0C0h
        mov edi, scratch + 0D0h
        mov dword [esi], 04030201h
        mov dword [esi + 4], 08070605h
        mov ecx, 2
        cld
        a32 rep movsd
        expect32 ecx, 0
        mov eax, scratch + 0C8h
        expect32 esi, eax
        expect32 [scratch + 0D4h], 08070605h
        mov edi, scratch + 0E0h
        mov eax, 0A5A5A5A5h
        a32 stosd
        expect32 [scratch + 0E0h], 0A5A5A5A5h
        mov eax, scratch + 0E4h
        expect32 edi, eax

        test_end
