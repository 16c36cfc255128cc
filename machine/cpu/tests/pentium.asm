; The Pentium's additions in real mode, as Intel's manuals describe them:
; EFLAGS.ID toggles, CPUID (vendor, signature, the features built), RDTSC
; counting instructions, RDMSR/WRMSR of the time-stamp counter (#GP for any
; other MSR), CR4 (TSD), CMPXCHG8B, CMOVcc.
%include "cputest.inc"
        cpu 686
        test_begin "pentium"
        mov ds, [cs:scratch_seg]
        catch_fault 6
        catch_fault 13

        step "EFLAGS.ID (bit 21) toggles"
        pushfd
        pop eax
        mov ecx, eax
        xor eax, 200000h
        push eax
        popfd
        pushfd
        pop eax
        xor eax, ecx
        expect32 eax, 200000h
        push ecx
        popfd

        step "CPUID: GenuineIntel, family 5, TSC CX8 CMOV"
        xor eax, eax
        cpuid
        expect32 eax, 1
        expect32 ebx, 756E6547h                 ; "Genu"
        expect32 edx, 49656E69h                 ; "ineI"
        expect32 ecx, 6C65746Eh                 ; "ntel"
        mov eax, 1
        cpuid
        expect32 eax, 52Ch
        expect32 ecx, 0
        and edx, ~1                             ; FPU: with a coprocessor only
        expect32 edx, 8110h

        step "RDTSC counts instructions; WRMSR/RDMSR move and read it"
        rdtsc
        mov esi, eax
        mov edi, edx
        nop
        nop
        rdtsc
        sub eax, esi
        sbb edx, edi
        expect32 eax, 5                         ; the four between and RDTSC
        expect32 edx, 0
        mov ecx, 10h
        mov edx, 1
        mov eax, 0FFFFFFFEh
        wrmsr
        rdmsr                                   ; one instruction later
        mov esi, eax
        mov edi, edx
        rdtsc                                   ; four, across 2^32
        expect32 edi, 1
        expect32 esi, 0FFFFFFFFh
        expect32 edx, 2
        expect32 eax, 2

        step "RDMSR/WRMSR of another MSR: #GP(0)"
        xor ecx, ecx
        arm .gp1
.gp1f:  rdmsr
        fail "no #GP"
.gp1:   expect_fault 13, .gp1f
        mov ecx, 1Bh
        arm .gp2
.gp2f:  wrmsr
        fail "no #GP"
.gp2:   expect_fault 13, .gp2f

        step "CR4: TSD is built, the other bits raise #GP"
        mov eax, cr4
        expect32 eax, 0
        mov eax, 4
        mov cr4, eax
        mov ecx, cr4
        expect32 ecx, 4
        rdtsc                                   ; ring 0: still allowed
        xor eax, eax
        mov cr4, eax
        mov eax, 10h                            ; PSE
        arm .gp3
.gp3f:  mov cr4, eax
        fail "no #GP"
.gp3:   expect_fault 13, .gp3f

        step "CMPXCHG8B: equal stores ECX:EBX, else loads EDX:EAX"
        mov dword [scratch], 1
        mov dword [scratch + 4], 2
        mov eax, 1
        mov edx, 2
        mov ebx, 3
        mov ecx, 4
        cmpxchg8b [scratch]
        expect_flags ZF, ZF
        expect32 dword [scratch], 3
        expect32 dword [scratch + 4], 4
        cmpxchg8b [scratch]
        expect_flags ZF, 0
        expect32 eax, 3
        expect32 edx, 4
        arm .ud1
.ud1f:  db 0Fh, 0C7h, 0C8h                      ; a register operand
        fail "no #UD"
.ud1:   expect_fault 6, .ud1f

        step "CMOVcc: moves on the condition, reads the operand always"
        mov ecx, 5
        mov edx, 9
        cmp ecx, edx
        cmovl ecx, edx
        expect32 ecx, 9
        cmovg ecx, esi
        expect32 ecx, 9
        mov word [scratch], 1234h
        mov ax, 0
        cmp ax, ax
        cmovz si, [scratch]
        expect si, 1234h
        mov esi, 0FFFEh
        arm .gp4
.gp4f:  cmovnz ecx, [esi]                       ; not taken, still #GP
        fail "no #GP"
.gp4:   expect_fault 13, .gp4f
        test_end
